#pragma once
// Records the notices a state holder gives (StateHolder::message) while it
// lives, in order: all of them, only the errors, or all but the errors.
#include "states/state_holder.h"
#include <QList>
#include <QStringList>

class NoticeSpy : public QObject {
public:
    enum class Of { All, Errors, Plain };

    explicit NoticeSpy(StateHolder *holder, Of of = Of::All) {
        connect(holder, &StateHolder::message, this, [this, of](const Notice &n) {
            if (of == Of::All || (of == Of::Errors) == n.isError()) notices << n;
        });
    }
    NoticeSpy(const NoticeSpy &) = delete;
    NoticeSpy &operator=(const NoticeSpy &) = delete;

    qsizetype size() const { return notices.size(); }
    qsizetype count() const { return notices.size(); }
    bool isEmpty() const { return notices.isEmpty(); }
    void clear() { notices.clear(); }
    const Notice &at(qsizetype i) const { return notices.at(i); }
    const Notice &first() const { return notices.first(); }
    const Notice &last() const { return notices.last(); }
    QStringList texts() const {
        QStringList out;
        for (const Notice &n : notices) out << n.text;
        return out;
    }

    QList<Notice> notices;
};
