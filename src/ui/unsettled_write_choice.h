#pragma once
#include "helpers/backoffice_write.h"
#include <QCoroTask>
#include <QPointer>
#include <optional>

class ConfirmDialog;

// The question every back-office screen asks about a write the server could
// not confirm and no lookup can settle: when it was sent, why the program
// cannot tell whether the server has it, and the two ways out with their
// risk: "Send again" (if the server has it, it then holds it twice) and
// "Drop it" (if the server does not have it, it is missing). The form below
// keeps what was sent. Installed once as BackOfficeWrite's chooser, so every
// screen's submit asks it the same way. Neither answer is the default: the
// keyboard rests on the question, so Enter chooses nothing, and Escape (or a
// click beside it) closes it without an answer: nothing is sent or dropped,
// and the next check, in a form opened again too, asks again.
class UnsettledWriteChoice {
public:
    static void install();
    static QCoro::Task<std::optional<BackOfficeWrite::Choice>> ask(BackOfficeWrite::Unsettled unsettled);
    // The question's text for a write (the time in the local clock).
    static QString text(const BackOfficeWrite::Unsettled &unsettled);
    // The question while it shows (tests, the screens' own checks).
    static ConfirmDialog *current();
};
