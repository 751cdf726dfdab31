/*
 * Runs the contact payment page over a ContactPaymentState that holds its data. On the left, a
 * customer selector with the loaded due; on the right, the amount, location, method and account.
 * User input reaches the state through edits, activations and the submit button. The state's
 * stateChanged signal drives render(), which copies its values back into the widgets. Its
 * formReset signal clears the amount and its error, and its paid signal returns to a fresh main
 * layout. The state is started only after every connection is made, and closed in the destructor.
 */
#include "pages/contact_payment/contact_payment.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "pages/pos/pos_selectors.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/input_filters.h"
#include "ui/navigator.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A frame with the theme's card role, named after its section.
QFrame *paymentCard(QWidget *parent, const char *name) {
    auto *c = new QFrame(parent);
    c->setObjectName(QString::fromLatin1(name));
    AppTheme::setRole(c, "card");
    return c;
}

QLabel *caption(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    AppTheme::setRole(l, "heading");
    return l;
}

// A ChoiceBox at least 38 pixels high and 180 wide.
ChoiceBox *paymentChoice(const char *name, QWidget *parent) {
    auto *box = new ChoiceBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumHeight(38);
    box->setMinimumWidth(180);
    return box;
}

// Fills a choice with the texts (only when they changed) and selects one.
void fill(ChoiceBox *box, const QStringList &texts, int current) {
    // Compares the texts first, so a render with unchanged choices leaves the entries alone.
    QStringList have;
    for (int i = 0; i < box->count(); ++i) have << box->itemText(i);
    if (have != texts) {
        // Both the refill and the selection run with the box's signals blocked, so listeners see
        // no change from code.
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(texts);
    }
    const QSignalBlocker block(box);
    // An index of -1 leaves nothing selected, which lets the placeholder text show.
    box->setCurrentIndex(current);
}
}  // namespace

ContactPayment::ContactPayment(QWidget *parent) : QWidget(parent), state_(new ContactPaymentState(this)) {
    setObjectName(QStringLiteral("contactPayment"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("contact_payment")));
    bar_->setTitleCentered(true);
    column->addWidget(bar_);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("contactPaymentContent"));
    AppTheme::setRole(content, "page");
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(18);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(18);
    cards->addWidget(buildCustomerCard(content), 1);
    cards->addWidget(buildPaymentCard(content), 1);
    outer->addLayout(cards);

    submit_ = new QPushButton(translate(QStringLiteral("submit")), content);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setCursor(Qt::PointingHandCursor);
    submit_->setMinimumHeight(46);
    submit_->setMinimumWidth(240);
    AppTheme::setRole(submit_, "finish");
    outer->addWidget(submit_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Uses textEdited, not textChanged: only the user's typing reaches the state, never render()'s
    // setText.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString &text) { state_->amount = text; });
    connect(amount_, &QLineEdit::returnPressed, submit_, &QPushButton::click);
    connect(submit_, &QPushButton::clicked, this, [this] { state_->onSubmit(); });
    // The activated index is passed on as is, as a position in the state's choice lists.
    connect(location_, &QComboBox::activated, this, [this](int i) { state_->chooseLocation(i); });
    connect(method_, &QComboBox::activated, this, [this](int i) { state_->chooseMethod(i); });
    connect(account_, &QComboBox::activated, this, [this](int i) { state_->chooseAccount(i); });

    connect(state_, &ContactPaymentState::stateChanged, this, &ContactPayment::render);
    connect(state_, &ContactPaymentState::message, this, [this](const Notice &n) { showNotice(this, n); });
    connect(state_, &ContactPaymentState::formReset, this, [this] {
        amount_->clear();
        amountError_->hide();
    });
    connect(state_, &ContactPaymentState::paid, this, [this] {
        // The window is taken before popUntil, which can take this page off the stack; the toast
        // is then shown over it.
        Navigator *nav = Navigator::of(this);
        QWidget *top = window();
        if (!nav) return;
        // Back to the main layout, the notice, and a fresh main layout in the
        // place of the old one (never a second one over it, which the back
        // arrow would lead to).
        nav->popUntil(QStringLiteral("/layout"));
        Toast::show(top, translate(QStringLiteral("payment_successful")), Notice::Kind::Success);
        nav->pushReplacementNamed(QStringLiteral("/layout"));
    });
    // Started after every connection, so the signals it sends while starting are drawn. render()
    // then draws whatever state start() left.
    state_->start();
    render();
    // Focusing waits for the event loop so the page is shown first.
    QTimer::singleShot(0, this, [this] {
        if (customer_) customer_->searchField()->setFocus();
    });
}

// Closes the state while the page's widgets still exist.
ContactPayment::~ContactPayment() { state_->close(); }

// The customer and the due.
QFrame *ContactPayment::buildCustomerCard(QWidget *content) {
    auto *left = paymentCard(content, "customerCard");
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(20, 18, 20, 20);
    leftColumn->setSpacing(12);
    leftColumn->addWidget(caption(translate(QStringLiteral("select_customer")), left));
    // The selector searches, picks and reads the current customer entirely through the state.
    CustomerSource source;
    source.search = [this](const QString &text) { return state_->searchCustomers(text); };
    source.picked = [this](const Json &entry) { state_->pickCustomer(entry); };
    source.selected = [this] { return state_->chosenCustomer(); };
    customer_ = new CustomerSelector(source, left);
    leftColumn->addWidget(customer_);
    leftColumn->addSpacing(8);
    // The due, once loaded: while it loads a spinner, when it failed the
    // reason with "retry", before a customer is picked a prompt; never a
    // due of 0 that was not loaded.
    auto *dueBox = new QWidget(left);
    auto *dueColumn = new QVBoxLayout(dueBox);
    dueColumn->setContentsMargins(0, 0, 0, 0);
    dueCaption_ = new QLabel(translate(QStringLiteral("due")).toUpper(), dueBox);
    dueCaption_->setAlignment(Qt::AlignCenter);
    AppTheme::setText(dueCaption_, AppTheme::roles().inkMuted, 14, 600);
    dueColumn->addWidget(dueCaption_);
    due_ = new QLabel(dueBox);
    due_->setObjectName(QStringLiteral("dueText"));
    due_->setAlignment(Qt::AlignCenter);
    AppTheme::setText(due_, theme().error, 26, 700);
    dueColumn->addWidget(due_);
    dueColumn->addStretch(1);
    // The frame shows the due box, or in its place the spinner, the error with retry, or the
    // prompt, according to the state's status.
    dueFrame_ = new ScreenFrame(state_->status(), dueBox, left);
    dueFrame_->setObjectName(QStringLiteral("dueFrame"));
    leftColumn->addWidget(dueFrame_, 1);
    return left;
}

// The payment details: the amount, the branch, the method and the account.
QFrame *ContactPayment::buildPaymentCard(QWidget *content) {
    auto *right = paymentCard(content, "paymentCard");
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(20, 18, 20, 20);
    details_ = new QWidget(right);
    details_->setObjectName(QStringLiteral("paymentDetails"));
    auto *grid = new QGridLayout(details_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->addWidget(caption(translate(QStringLiteral("payment_details")), details_), 0, 0, 1, 3);
    auto *amountLabel = new QLabel(translate(QStringLiteral("payment_amount")), details_);
    AppTheme::setRole(amountLabel, "caption");
    grid->addWidget(amountLabel, 1, 0, 1, 3);
    auto *amountRow = new QFrame(details_);
    amountRow->setObjectName(QStringLiteral("amountRow"));
    AppTheme::setRole(amountRow, "fieldFrame");
    auto *amountLine = new QHBoxLayout(amountRow);
    amountLine->setContentsMargins(12, 2, 8, 2);
    symbol_ = new QLabel(amountRow);
    AppTheme::setText(symbol_, AppTheme::roles().ink, 16, 600);
    amountLine->addWidget(symbol_);
    amount_ = new QLineEdit(amountRow);
    amount_->setObjectName(QStringLiteral("amountField"));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount_->setMinimumHeight(40);
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setAmountFilter(amount_);
    AppTheme::setRole(amount_, "bare");
    AppTheme::setText(amount_, theme().onSurface, 18);
    amountLine->addWidget(amount_, 1);
    // The symbol on the side the business writes it.
    if (Helper::currencyForm().symbolAfter) {
        amountLine->removeWidget(symbol_);
        amountLine->addWidget(symbol_);
    }
    grid->addWidget(amountRow, 2, 0, 1, 3);
    amountError_ = new QLabel(details_);
    amountError_->setObjectName(QStringLiteral("amountError"));
    AppTheme::setRole(amountError_, "error");
    amountError_->hide();
    grid->addWidget(amountError_, 3, 0, 1, 3);
    location_ = paymentChoice("locationChoice", details_);
    method_ = paymentChoice("methodChoice", details_);
    account_ = paymentChoice("accountChoice", details_);
    // Rows 4 to 6 each hold a caption, a colon and a choice, for location, method and account in
    // that order.
    int row = 4;
    for (auto [key, box] : {std::pair{"location", location_}, {"payment_method", method_}, {"payment_account", account_}}) {
        auto *label = new QLabel(translate(QString::fromLatin1(key)), details_);
        AppTheme::setRole(label, "label");
        grid->addWidget(label, row, 0);
        auto *colon = new QLabel(QStringLiteral(" : "), details_);
        grid->addWidget(colon, row, 1);
        grid->addWidget(box, row, 2);
        ++row;
    }
    // Only the choice column stretches, so captions and colons keep their width.
    grid->setColumnStretch(2, 1);
    rightColumn->addWidget(details_);
    rightColumn->addStretch(1);
    return right;
}


void ContactPayment::render() {
    customer_->render();
    // After a send without a confirmation the button checks with the server first.
    submit_->setText(translate(state_->awaitingCheck() ? QStringLiteral("check_with_server") : QStringLiteral("submit")));
    const bool shown = state_->detailsShown();
    // The prompt is set while no customer with a nonzero id is chosen, and cleared once one is.
    dueFrame_->setPrompt(jsonInt(state_->chosenCustomer(), "id").value_or(0) == 0
                             ? translate(QStringLiteral("please_pick_customer"))
                             : QString());
    // Only a loaded due is shown.
    const std::optional<QString> formatted = shown ? Helper::formatAmount(Json(state_->due().toStdString())) : std::nullopt;
    due_->setText(formatted ? *formatted : QString());
    details_->setVisible(shown);
    symbol_->setText(state_->currencySymbol());
    // The text is set only when it differs, so the cursor in a field being typed in stays put.
    if (amount_->text() != state_->amount) amount_->setText(state_->amount);
    amountError_->setText(state_->amountError().isEmpty() ? QString() : translate(state_->amountError()));
    amountError_->setVisible(shown && !state_->amountError().isEmpty());

    QStringList names;
    int at = 0, i = 0;
    // Locations match by their id text. With no match, the first entry stays selected, since at
    // starts at 0.
    for (const Json &l : state_->locationChoices()) {
        names << jsonText(l, "name");
        if (jsonText(l, "id") == jsonText(state_->chosenLocation(), "id")) at = i;
        ++i;
    }
    // The start entry "Set Location" is shown until a location is chosen.
    if (jsonInt(state_->chosenLocation(), "id").value_or(0) == 0) {
        location_->setPlaceholderText(translate(QStringLiteral("set_location")));
        at = -1;
    }
    fill(location_, names, at);
    names.clear();
    at = -1;
    i = 0;
    for (const Json &m : state_->methodChoices()) {
        names << jsonText(m, "value");
        // Methods match by address, so an entry is selected only when chosenMethod() refers to
        // that element of methodChoices(); otherwise at stays -1.
        if (&m == &state_->chosenMethod()) at = i;
        ++i;
    }
    // The placeholder method (no location chosen, or one without methods) asks for one.
    method_->setPlaceholderText(at < 0 ? translate(QStringLiteral("choose_payment_method")) : jsonText(state_->chosenMethod(), "value"));
    fill(method_, names, at);
    names.clear();
    at = 0;
    i = 0;
    for (const Json &a : state_->accountChoices()) {
        // The entry without an account ("None") in the user's language.
        names << (jsonMember(a, "id").is_null() ? translate(QStringLiteral("none")) : jsonText(a, "name"));
        // Account ids compare as JSON, so a null id matches a chosen account with a null id and
        // selects the "None" entry.
        if (jsonMember(a, "id") == jsonMember(state_->chosenAccount(), "id")) at = i;
        ++i;
    }
    fill(account_, names, at);
    // Nothing is paid while a due loads.
    submit_->setEnabled(!state_->isSending() && !state_->isLoadingDue());
    // The amount gets the focus only when the details first appear, as when a customer's due has
    // just loaded, not on every render.
    if (shown && !detailsWereShown_) QTimer::singleShot(0, amount_, [a = amount_] { a->setFocus(); });
    detailsWereShown_ = shown;
}
#include "moc_contact_payment.cpp"
