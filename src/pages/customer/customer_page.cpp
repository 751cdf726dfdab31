/*
 * Holds three pieces of the customer step. NewCustomerForm is a grid of fields bound to a
 * NewCustomerDraft: typing copies text into the draft, the add button or Enter sends it, and the
 * draft's formInvalid, created and stateChanged signals show per-field messages, clear and close
 * the form, and enable or relabel the button. QuotationDialog only lays out cancel, save and
 * save-and-print; CustomerPage connects the save buttons to CustomerCubit::saveQuotation.
 * CustomerPage pairs a search field with a results list fed by CustomerCubit::search. Choosing a
 * row goes to the cubit, and each stateChanged re-renders the page, rebuilding the checkout bar
 * only when the checkout arguments change.
 */
#include "pages/customer/customer_page.h"
#include "locale/my_localizations.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/elements.h"
#include "ui/form_page.h"
#include "ui/input_filters.h"
#include "ui/shown_text.h"
#include "ui/confirm_dialog.h"
#include "ui/custom_snackbar.h"
#include "ui/toast.h"
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A result row's text: the customer's display text wrapped by Bidi::own.
QString tileText(const Json &entry) { return Bidi::own(ShownText::customer(entry)); }

}  // namespace

// ---- new customer form

NewCustomerForm::NewCustomerForm(NewCustomerDraft *draft, QWidget *parent) : QWidget(parent), draft_(draft) {
    setObjectName(QStringLiteral("newCustomerForm"));
    // The form page supplies the app bar, the scrolled content widget and the column the groups
    // are added to.
    const FormPage frame = makeFormPage(this, translate("create_contact"), 4, 14);
    bar_ = frame.bar;
    QWidget *content = frame.content;
    QVBoxLayout *form = frame.form;

    // A group is an icon column beside rows of fields. Each pair is a field key and whether the
    // field prefers number input. Every field gets a caption from its placeholder and a hidden
    // check message, both stored by key.
    auto group = [&](const QString &icon, const QList<QList<QPair<QString, bool>>> &rows) {
        auto *line = new QHBoxLayout;
        auto *mark = new QLabel(content);
        mark->setPixmap(AppIcons::pixmap(icon, 24, theme().primary, devicePixelRatioF()));
        mark->setFixedWidth(36);
        line->addWidget(mark, 0, Qt::AlignTop | Qt::AlignHCenter);
        // One grid for every group: the same gaps between rows and fields.
        auto *grid = new QVBoxLayout;
        grid->setSpacing(8);
        for (const auto &row : rows) {
            auto *r = new QHBoxLayout;
            r->setSpacing(12);
            for (const auto &[key, numbers] : row) {
                auto *cell = new QVBoxLayout;
                cell->setSpacing(2);
                // Each field under its name (the hint goes once something is typed).
                QLineEdit *field = makeField(key, numbers);
                auto *label = new QLabel(field->placeholderText(), content);
                label->setObjectName(key + QStringLiteral("Label"));
                AppTheme::setRole(label, "caption");
                label->setBuddy(field);
                cell->addWidget(label);
                cell->addWidget(field);
                // Its room is kept while hidden: a check that fails moves no field.
                QLabel *msg = makeCheckMessage(content, key + QStringLiteral("Message"));
                messages_.insert(key, msg);
                cell->addWidget(msg);
                // Stretch 1 for the prefix and 3 for every other field, so "prefix" beside
                // "first_name" splits the row 1 : 3.
                r->addLayout(cell, key == QLatin1String("prefix") ? 1 : 3);
            }
            grid->addLayout(r);
        }
        line->addLayout(grid, 1);
        form->addLayout(line);
    };
    group(QStringLiteral("person"), {{{"prefix", false}, {"first_name", false}}, {{"middle_name", false}, {"last_name", false}}});
    group(QStringLiteral("map_pin"), {{{"address_line_1", false}}, {{"address_line_2", false}}});
    // Only the mobile and zip code fields ask for number input.
    group(QStringLiteral("phone"), {{{"mobile", true}}});
    group(QStringLiteral("globe"), {{{"city", false}, {"state", false}}, {{"country", false}, {"zip_code", true}}});
    add_ = new QPushButton(translate("add_to_contact"), content);
    add_->setObjectName(QStringLiteral("addToContact"));
    add_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(add_, "primary");
    form->addSpacing(8);
    form->addWidget(add_);
    // Enter in any field sends the form.
    for (QLineEdit *f : std::as_const(fields_)) connect(f, &QLineEdit::returnPressed, add_, &QPushButton::click);
    form->addStretch(1);

    QPointer<NewCustomerForm> self(this);
    connect(add_, &QPushButton::clicked, this, [this] {
        // Old messages are hidden first, so after a failed check only the keys just reported are
        // shown.
        for (QLabel *m : std::as_const(messages_)) m->hide();
        if (draft_) draft_->send();
    });
    connect(draft, &NewCustomerDraft::formInvalid, this, &NewCustomerForm::showInvalid);
    // Pops only when this form is the top page, so a created signal that arrives after the user
    // has navigated away leaves the stack alone.
    connect(draft, &NewCustomerDraft::created, this, [this] {
        for (QLineEdit *f : std::as_const(fields_)) f->clear();
        if (auto *n = Navigator::of(this)) {
            if (n->currentPage() == this) n->pop();
        }
    });
    connect(draft, &NewCustomerDraft::stateChanged, this, [this] {
        if (!draft_) return;
        add_->setEnabled(!draft_->isSending());
        // After a send without a confirmation the button checks with the server first.
        add_->setText(translate(draft_->awaitingCheck() ? "check_with_server" : "add_to_contact"));
    });
    // Deferred to the event loop, so focus is set once the form has been pushed and shown.
    QTimer::singleShot(0, this, [this] {
        if (QLineEdit *f = fields_.value(QStringLiteral("first_name"))) f->setFocus();
    });
}

QLineEdit *NewCustomerForm::makeField(const QString &key, bool numbers) {
    auto *f = new QLineEdit(this);
    f->setObjectName(key);
    // The mobile field is labelled with the "phone" translation; every other field uses its own
    // key.
    f->setPlaceholderText(translate(key == QLatin1String("mobile") ? QStringLiteral("phone") : key));
    f->setMinimumHeight(42);
    if (numbers) f->setInputMethodHints(Qt::ImhPreferNumbers);
    // Starts from the draft's text, so reopening the form shows what was typed before.
    f->setText(draft_->text(key));
    fields_.insert(key, f);
    // What is typed is kept and sent as it stands: no letter changes case
    // ("2. patro" stays "2. patro").
    connect(f, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (draft_) draft_->setFormText(key, text);
    });
    return f;
}

// Each reported key that has a message label gets the draft's "required" message for that key.
// Focus goes to the first reported key's field.
void NewCustomerForm::showInvalid(const QStringList &keys) {
    for (const QString &key : keys) {
        if (QLabel *m = messages_.value(key)) {
            m->setText(translate(NewCustomerDraft::requiredMessageKey(key)));
            m->show();
        }
    }
    if (!keys.isEmpty()) fields_.value(keys.first())->setFocus();
}

// ---- quotation dialog

QuotationDialog::QuotationDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("quotationDialog"));
    setModal(true);
    setWindowTitle(translate("quotation"));
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    // The margins, title style, button styles and dressAsDialog are the app's shared dialog
    // helpers.
    column->setContentsMargins(dialogMargins());
    auto *title = new QLabel(translate("quotation"), this);
    styleDialogTitle(title);
    column->addWidget(title);
    column->addSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    // The cart stays as it is when the question is left.
    cancel_ = new QPushButton(translate("cancel"), this);
    cancel_->setObjectName(QStringLiteral("quotationCancel"));
    styleDialogButton(cancel_, DialogButton::Other);
    cancel_->setAutoDefault(true);
    row->addWidget(cancel_);
    // Cancel only rejects. The save buttons are not connected here; CustomerPage::openQuotation
    // connects them.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    save_ = new QPushButton(translate("save"), this);
    save_->setObjectName(QStringLiteral("quotationSave"));
    // "&" is a mnemonic marker for a button: written doubled to show.
    savePrint_ = new QPushButton(translate("save_n_print").replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    savePrint_->setObjectName(QStringLiteral("quotationSavePrint"));
    for (QPushButton *b : {save_, savePrint_}) {
        styleDialogButton(b, DialogButton::Main);
        b->setAutoDefault(true);  // Enter presses the button with the focus
        row->addWidget(b);
    }
    column->addLayout(row);
    // Save has the focus, so Enter saves without printing.
    save_->setFocus();
    dressAsDialog(this);
}

// ---- page

CustomerPage::CustomerPage(const RouteArgument &argument, QWidget *parent)
    : QWidget(parent), argument_(argument), cubit_(new CustomerCubit(this)) {
    setObjectName(QStringLiteral("customerPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitle(translate("customer"));
    column->addWidget(bar_);

    // The search area takes all spare height; the bottom bar keeps its fixed height.
    column->addWidget(buildSearchCard(), 1);

    column->addWidget(buildBottomBar());

    fab_ = new QToolButton(this);
    fab_->setObjectName(QStringLiteral("addCustomerButton"));
    fab_->setToolTip(translate(QStringLiteral("create_contact")));
    fab_->setIcon(AppIcons::icon(QStringLiteral("user_plus"), Qt::white));
    fab_->setIconSize({26, 26});
    fab_->setFixedSize(56, 56);
    fab_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(fab_, "fab");
    fab_->raise();

    connect(search_, &QLineEdit::textChanged, this, &CustomerPage::fillResults);
    // The filter opens the list on focus and handles the arrow and Escape keys (see eventFilter).
    search_->installEventFilter(this);
    connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(results_->row(item)); });
    // With the list open and non-empty, Enter picks the current row (row 0 when none is current);
    // otherwise it presses the checkout button if there is one.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (results_->isVisible() && results_->count() > 0) pick(qMax(0, results_->currentRow()));
        else if (QPushButton *b = checkoutButton()) b->click();
    });
    connect(quotation_, &QPushButton::clicked, this, &CustomerPage::openQuotation);
    connect(fab_, &QToolButton::clicked, this, [this] { openForm(); });
    connect(cubit_, &CustomerCubit::stateChanged, this, &CustomerPage::render);
    connect(cubit_, &CustomerCubit::message, this, [this](const Notice &n) { showNotice(this, n); });
    // The dialog closes, navigation starts over for the next cart, a toast is shown when the
    // quotation was printed, and a warning when it was kept locally because the upload failed.
    connect(cubit_, &CustomerCubit::quotationSaved, this, [this](bool printed, bool uploadFailed) {
        if (dialog_) dialog_->accept();
        // Taken before startOver, so the notices target the window the page was in.
        QWidget *window = this->window();
        if (auto *n = Navigator::of(this))
            n->startOver(QStringLiteral("/products"), QStringLiteral("/layout"));  // the next cart starts there
        if (printed) Toast::show(window, translate("quotation_added"));
        // As after a sale: stored here, not on the server yet.
        if (uploadFailed)
            CustomSnackbarManager::show(window, Notice::warning(translate("sale_saved_not_sent")).about(NoticeTopic::KeptHere));
    });
    // Runs once at construction; render then fills the texts and visibility from the cubit's
    // state.
    cubit_->selectCustomer();
    render();
}

// The search card in the middle, the hint under it.
QWidget *CustomerPage::buildSearchCard() {
    auto *body = new QWidget(this);
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *inner = new QVBoxLayout;
    centre->addStretch(1);
    // Stretch 1 : 4 : 1, so the card takes four sixths of the width.
    centre->addLayout(inner, 4);
    centre->addStretch(1);
    auto *frame = new QFrame(body);
    frame->setObjectName(QStringLiteral("customerCard"));
    AppTheme::setRole(frame, "card");
    auto *card = new QVBoxLayout(frame);
    card->setContentsMargins(20, 16, 20, 16);
    title_ = new QLabel(frame);
    AppTheme::getTextStyle(theme().textTheme.titleMedium, theme().onSurface, 17, 600).applyTo(title_);
    search_ = new QLineEdit(frame);
    search_->setObjectName(QStringLiteral("customerSearch"));
    search_->setMinimumHeight(44);
    search_->setClearButtonEnabled(true);
    search_->addAction(AppIcons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    results_ = new QListWidget(frame);
    results_->setObjectName(QStringLiteral("customerResults"));
    results_->setAccessibleName(translate(QStringLiteral("customer")));
    results_->setMinimumHeight(260);
    AppTheme::setRole(results_, "list");
    // Hidden until the field gains focus or text is typed (see fillResults and eventFilter).
    results_->hide();
    card->addWidget(title_);
    card->addWidget(search_);
    card->addWidget(results_, 1);
    inner->addWidget(frame);
    hint_ = new QLabel(body);
    hint_->setObjectName(QStringLiteral("selectHint"));
    AppTheme::setText(hint_, AppTheme::roles().danger, 15);
    hint_->setWordWrap(true);
    inner->addWidget(hint_);
    inner->addStretch(1);
    return body;
}

// The bar under the card: a quotation, and the checkout once a customer is chosen.
QWidget *CustomerPage::buildBottomBar() {
    // Fixed at 55 px; placeFab counts this height when the bar is shown.
    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("customerBottomBar"));
    bottom_->setAutoFillBackground(true);
    bottom_->setFixedHeight(55);
    QPalette p = bottom_->palette();
    p.setColor(QPalette::Window, AppTheme::roles().proceedBar);
    bottom_->setPalette(p);
    auto *row = new QHBoxLayout(bottom_);
    row->setContentsMargins(16, 0, 16, 0);
    quotation_ = new QPushButton(AppIcons::icon(QStringLiteral("plus"), Qt::white), QString(), bottom_);
    quotation_->setObjectName(QStringLiteral("addQuotation"));
    quotation_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(quotation_, "onPrimary");
    AppTheme::setText(quotation_, theme().onPrimary, 15);
    // Empty at first; render puts the checkout bar in it once a customer is chosen.
    checkoutHost_ = new QWidget(bottom_);
    auto *hostRow = new QHBoxLayout(checkoutHost_);
    hostRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(quotation_);
    row->addWidget(checkoutHost_, 1);
    return bottom_;
}

// Closes the cubit before the page and its child cubit are destroyed.
CustomerPage::~CustomerPage() { cubit_->close(); }

// Pushes the form when a Navigator exists; the form edits the cubit's own NewCustomerDraft.
NewCustomerForm *CustomerPage::openForm() {
    auto *form = new NewCustomerForm(cubit_->newCustomer());
    if (auto *n = Navigator::of(this)) n->pushPage(form);
    return form;
}

// nullptr while no checkout bar exists or the bottom bar is hidden; otherwise the bar's child
// named "bottomBarMenu".
QPushButton *CustomerPage::checkoutButton() const {
    if (!checkoutBar_ || bottom_->isHidden()) return nullptr;
    return checkoutBar_->findChild<QPushButton *>(QStringLiteral("bottomBarMenu"));
}

// Each row stores its entry as JSON text under Qt::UserRole, which pick parses back. The first row
// is made current so Enter takes the top match. The list opens only when the field has focus or
// text, so a refill from render does not pop it open.
void CustomerPage::fillResults() {
    const QString text = search_->text();
    const Json entries = cubit_->search(text);
    results_->clear();
    for (const Json &e : entries) {
        auto *item = new QListWidgetItem(tileText(e), results_);
        item->setData(Qt::UserRole, dumpJson(e));
    }
    if (results_->count() > 0) results_->setCurrentRow(0);
    if (search_->hasFocus() || !text.isEmpty()) results_->show();
}

// Rows outside the list are ignored. The signal blocker stops clear() from refilling the list
// through textChanged. The cubit is told only when the stored text parses back into JSON.
void CustomerPage::pick(int row) {
    QListWidgetItem *item = results_->item(row);
    if (!item) return;
    const auto entry = parseJson(item->data(Qt::UserRole).toString());
    {
        const QSignalBlocker block(search_);
        search_->clear();
    }
    results_->hide();
    search_->clearFocus();
    if (entry) cubit_->choose(*entry);
    // The checkout button is the next step (it is shown once the layout ran).
    QTimer::singleShot(0, this, [this] {
        if (QPushButton *b = checkoutButton()) b->setFocus();
    });
}

bool CustomerPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == search_) {
        // Gaining focus refills the list for the current text and opens it, even when the text is
        // empty.
        if (event->type() == QEvent::FocusIn) {
            fillResults();
            results_->show();
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
                const int step = key->key() == Qt::Key_Down ? 1 : -1;
                // Clamped to the list: with 3 rows, Down on row 2 stays on 2 and Up on row 0 stays
                // on 0. The key is consumed so the line edit's cursor does not move.
                results_->setCurrentRow(qBound(0, results_->currentRow() + step, results_->count() - 1));
                return true;
            }
            // Escape only closes the list; the text and focus stay.
            if (key->key() == Qt::Key_Escape) {
                results_->hide();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on every cubit state change. Without a customer the hint shows and the bottom bar hides;
// with one, the reverse. placeFab follows because the button sits above the bottom bar whenever it
// is shown.
void CustomerPage::render() {
    title_->setText(translate("select_customer") + QStringLiteral(" : "));
    search_->setPlaceholderText(cubit_->selectionHint());
    hint_->setText(translate("please_select_a_customer_for_checkout_option"));
    const bool chosen = cubit_->hasCustomer();
    hint_->setVisible(!chosen);
    bottom_->setVisible(chosen);
    placeFab();
    quotation_->setText(translate("add_quotation"));
    quotation_->setVisible(cubit_->canAddQuotation());
    if (results_->isVisible()) fillResults();
    // The checkout arguments are compared as dumped JSON text, so the checkout bar is rebuilt only
    // when they change. The old bar is removed with deleteLater.
    const QString arguments = chosen ? dumpJson(cubit_->checkoutArguments()) : QString();
    if (arguments != checkoutArguments_) {
        if (checkoutBar_) checkoutBar_->deleteLater();
        checkoutBar_ = nullptr;
        if (chosen) {
            // "&" doubled, as in the quotation dialog, so it shows instead of marking a mnemonic.
            checkoutBar_ = cartBottomBar(QStringLiteral("/checkout"), translate("pay_&_checkout").replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                                         RouteArgument(cubit_->checkoutArguments()));
            checkoutBar_->setParent(checkoutHost_);
            checkoutHost_->layout()->addWidget(checkoutBar_);
        }
        checkoutArguments_ = arguments;
    }
}

// At most one dialog at a time. WA_DeleteOnClose deletes it when it closes. "Save" calls
// saveQuotation(false) and "save & print" calls saveQuotation(true).
void CustomerPage::openQuotation() {
    if (dialog_) return;
    dialog_ = new QuotationDialog(this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_->saveButton(), &QPushButton::clicked, cubit_, [this] { cubit_->saveQuotation(false); });
    connect(dialog_->savePrintButton(), &QPushButton::clicked, cubit_, [this] { cubit_->saveQuotation(true); });
    dialog_->open();
}

void CustomerPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Shows the system causes (such as restoring the window) are ignored.
    if (event->spontaneous()) return;
    // didChangeDependencies runs on the first non-spontaneous show only, with the route's JSON or
    // an empty object. Focus returns to the search field on every such show, deferred until the
    // show completes.
    if (!shown_) cubit_->didChangeDependencies(argument_.json() ? *argument_.json() : Json::object());
    shown_ = true;
    QTimer::singleShot(0, search_, [s = search_] { s->setFocus(); });
}

void CustomerPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFab();
}

// 24 px from the right edge, and 24 px above the bottom bar when it is visible, or above the
// page's bottom edge when it is not.
void CustomerPage::placeFab() {
    const int bottom = bottom_->isVisible() ? bottom_->height() : 0;
    fab_->move(width() - fab_->width() - 24, height() - bottom - fab_->height() - 24);
    fab_->raise();
}
#include "moc_customer_page.cpp"
