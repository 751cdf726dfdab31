#pragma once
#include "json.h"
#include "helpers/backoffice_write.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QStringList>

// The state holder of the follow-up form: adds a follow-up for a contact, or
// edits an open one. It takes the record map (a contact's server record from
// the contacts screen, or the edit map of FollowUpModel::followUpForm from
// the follow-up list) and the edit flag; it edits only when the flag is
// exactly true. No widgets: the screen shows the fields, forwards what is
// typed and chosen, and follows saved() (close the form and build the
// screen beneath anew).
class FollowUpFormState : public StateHolder {
    Q_OBJECT
public:
    FollowUpFormState(Json record, Json editFlag, QObject *parent = nullptr);
    ~FollowUpFormState() override;

    static const QStringList &statusValues();  // scheduled, open, cancelled, completed
    static const QStringList &typeValues();    // call, sms, meeting, email
    // {id 0, name "Please select"}: no category chosen.
    static Json placeholderCategory();
    static bool isEditFlag(const Json &flag) { return flag.is_boolean() && flag.get<bool>(); }

    // Loads the categories, then fills the fields of an edit; a save of this
    // form (this contact's add, this follow-up's change) that waits for a
    // check fills them as typed then, and the submit checks with the server.
    QCoro::Task<> start();
    // After a failed category load: loads them again (the failed view's
    // "retry", or the category list being opened). status() follows the
    // category load: loading, failed (with the reason), content.
    void retryCategories();

    bool editing() const { return editing_; }
    const Json &record() const { return record_; }
    QString customerName() const;

    const QString &followUpStatus() const { return status_; }
    const QString &scheduleType() const { return scheduleType_; }
    const Json &categories() const { return categories_; }
    const Json &selectedCategory() const { return selectedCategory_; }
    // The entry of categories() shown as chosen (the first when the chosen
    // one is not among them).
    int shownCategoryIndex() const;
    const QString &title() const { return title_; }
    const QString &startText() const { return startText_; }
    const QString &endText() const { return endText_; }
    const QString &description() const { return description_; }
    bool categoriesLoaded() const { return categoriesLoaded_; }
    bool categoriesFailed() const { return categoriesFailure_.has_value(); }

    void setStatus(const QString &value);
    void setScheduleType(const QString &value);
    void chooseCategory(int index);
    void setTitle(const QString &text) { title_ = text; }
    void setStart(const QString &text) { startText_ = text; }
    void setEnd(const QString &text) { endText_ = text; }
    void setDescription(const QString &text) { description_ = text; }

    // The messages of the fields that fail their check, by field: "title",
    // "status", "follow_up_type", "follow_up_category", "start_datetime",
    // "end_datetime" (translated texts).
    QMap<QString, QString> validate() const;
    Json body() const;
    // Validates, sends (one send at a time), and on a 200 or 201 emits saved
    // with the route to build beneath: "/followUp" after an edit, "/leads"
    // after an add. Otherwise "something_went_wrong" on the frame's bar and the form
    // stays as it is.
    QCoro::Task<> onSubmit();
    bool isSending() const { return sending_; }
    // A save of this form was sent without a confirmation: the next submit
    // checks with the server first (the button says so).
    bool awaitingCheck() const { return awaitingCheck_; }

signals:
    // The edit's values were filled in (the fields show them).
    void filled();
    void invalid(const QMap<QString, QString> &messages);
    void saved(const QString &route);

protected:
    // Loading until the categories are read, failed when they cannot be;
    // working while the follow-up is sent.
    std::optional<LoadStatus::View> loadView() const override;

private:
    QCoro::Task<> loadCategories();
    // The entry of the categories that the edited follow-up names, as the chosen one.
    void selectRecordCategory();
    void onEditFollowUp();
    void offerPending();
    QString writeKind() const;
    // What the form holds, as kept with a pending save.
    Json form() const;
    // The writes of a new follow-up and of a change: identity, send, lookup.
    static BackOfficeWrite::Spec addWrite(const Json &payload);
    static BackOfficeWrite::Spec updateWrite(const Json &payload, const QString &followUpId);

    Json record_;
    bool editing_;
    QString status_ = QStringLiteral("completed");
    QString scheduleType_ = QStringLiteral("call");
    Json categories_;
    Json selectedCategory_;
    QString title_, startText_, endText_, description_;
    bool categoriesLoaded_ = false;
    bool loadingCategories_ = false;
    std::optional<LoadFailure> categoriesFailure_;
    bool sending_ = false;
    bool awaitingCheck_ = false;
};
