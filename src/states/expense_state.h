#pragma once
#include "json.h"
#include "helpers/backoffice_write.h"
#include "models/expenses.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// The state holder of the add-expense form (route "/expense"): the choice
// lists (branches and taxes from the settings, categories from the server,
// payment methods and accounts of the chosen branch), the chosen entries,
// the three inputs, the summary, the checks and the submission. Made with
// the screen and ended with it; every change is published (stateChanged).
//
// Every choice list starts with its placeholder ({id 0, ...}); the
// sub-category field offers {id 0, "Select"} while the chosen category has
// none. A field shows its chosen entry when that is one of its entries, else
// its first entry; the checks read what the field shows.
class ExpenseState : public StateHolder {
    Q_OBJECT
public:
    enum class Field { Location, Tax, Category, SubCategory, Method, Account };

    // What the submission came to (for the screen and the tests).
    enum class SubmitEnd {
        Offline,   // "check_connectivity"; nothing sent
        Invalid,   // a check failed; its message shows under the field
        Sent,      // accepted: the screen closes, "expense_added_successfully"
        Refused,   // "error_submission"; the form keeps its input
        Unknown,   // no answer: the expense may have been recorded; the form keeps its input
                   // and the next Submit checks with the server first
        WaitsForCheck,  // nothing sent: an earlier send may still be under way at the server
        Busy,      // a submission runs already; nothing done
        Failed,    // an amount that does not parse, an invalid branch: "error_submission"
    };

    explicit ExpenseState(QObject *parent = nullptr);
    ~ExpenseState() override;

    // The translation of the key, or the form's English fallback text when
    // the key is missing (or nothing is loaded).
    static QString safeTranslate(const QString &key, const QString &fallback);
    // The key's text with the form's own fallback (the keys of the form).
    static QString text(const QString &key);

    bool loading() const { return loading_; }
    bool submitting() const { return submitting_; }
    // An expense of this form was sent without a confirmation: the next
    // Submit checks with the server first (the button says so).
    bool awaitingCheck() const { return awaitingCheck_; }
    // The categories could not be read from the server (the form cannot pass
    // its checks until they are read again, by choosing a branch).
    bool categoriesFailed() const { return categoriesFailed_; }
    const QString &currencySymbol() const { return currencySymbol_; }

    // The entries a field offers and the one it shows (an index of them).
    Json entries(Field field) const;
    int shownIndex(Field field) const;
    Json shown(Field field) const;
    // The text a field shows for one of its entries.
    static QString entryText(Field field, const Json &entry);

    // The opening: the branches, taxes, categories and the payment details of
    // the placeholder branch, together; completes when all have ended. An
    // expense of an earlier form that waits for a check is then shown as it
    // was typed, and Submit checks with the server (awaitingCheck).
    QCoro::Task<> _initializeData();
    // A choice (an index into entries(field)).
    void choose(Field field, int index);
    // The inputs as typed (the screen filters the two amounts).
    void setExpenseAmount(const QString &text);
    void setPaymentAmount(const QString &text);
    void setNote(const QString &text);
    const QString &expenseAmount() const { return expenseAmount_; }
    const QString &paymentAmount() const { return paymentAmount_; }
    const QString &note() const { return note_; }

    // The summary rows: label, value (an amount in the business's form) and bold.
    struct SummaryRow {
        QString label;
        QString value;
        bool bold = false;
    };
    QList<SummaryRow> summary() const;

    // The checks of Submit: field key ("location", "category",
    // "expense_amount", "payment_amount", "payment_method") to its message.
    QHash<QString, QString> validate() const;
    // Messages from the last Submit, until the input changes or Clear Form.
    const QHash<QString, QString> &messages() const { return messages_; }

    // Submit: online check, the checks, then the payload is sent once.
    QCoro::Task<SubmitEnd> onSubmit();
    // Clear Form: every choice back to its first entry, inputs emptied, the
    // messages removed; the lists stay.
    void resetForm();

    // The clock of the transaction date (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

signals:
    // The expense was recorded: the screen closes.
    void done();

protected:
    // Loading while the form's lists are read; failed when the categories
    // could not be had; working while the expense is sent.
    std::optional<LoadStatus::View> loadView() const override;

private:
    // A failed send on the frame's bar, with "retry" ("check with the server" for an unclear one).
    Notice withRetry(const Notice &notice);
    void setLocationMap();
    void setTaxMap();
    QCoro::Task<> setExpenseCategories();
    void setPaymentDetails(qint64 locationId);
    void chooseMethodEntry(const Json &method);
    void offerPending(const Json &form);
    static qint64 idOf(const Json &entry);
    // The write of one expense: its identity, its send and its lookup.
    static BackOfficeWrite::Spec expenseWrite(const ExpenseManagement::Input &input, const Json &payload);

    bool loading_ = true;
    std::optional<LoadFailure> categoriesFailure_;
    std::optional<LoadFailure> openingFailure_;  // the categories the opening could not have
    bool submitting_ = false;
    bool awaitingCheck_ = false;
    bool categoriesFailed_ = false;
    int categoryLoads_ = 0;  // the latest category load; earlier ones drop their result
    QString currencySymbol_;
    Json locations_, taxes_, categories_, subCategories_, methods_, accounts_;
    Json location_, tax_, category_, subCategory_, method_, account_;
    QString expenseAmount_, paymentAmount_, note_;
    QHash<QString, QString> messages_;
};
