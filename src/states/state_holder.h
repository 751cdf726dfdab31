#pragma once
#include "states/load_status.h"
#include "states/notice.h"
#include <QObject>
#include <QString>
#include <initializer_list>
#include <variant>

// The base of every screen state holder. A holder publishes each change of
// what its screen shows with one signal, stateChanged(); its status() is
// what the screen's ScreenFrame follows (loading, empty, failed with retry,
// content); stateName() names the situation it is in (for the log and the
// tests); and close(), called when its screen goes, makes a reply that
// arrives later publish nothing.
//
//   class BrandsCubit : public StateHolder { ... };
//   BrandsCubit::BrandsCubit(QObject *parent) : StateHolder(parent) {
//       status()->setRetry([this] { getBrands(); });
//   }
//   ... if (isClosed()) co_return; state_ = ...; publish();
//
// A holder with one typed state derives the frame's view of it:
//
//   std::optional<LoadStatus::View> loadView() const override {
//       return variantView<BrandsGetDataFailure, BrandsGetDataSuccessful>(
//           state_, [](const BrandsGetDataSuccessful &s) { return s.brands.isEmpty(); });
//   }
//
// A holder with nothing to load opens Ready: its status shows the content
// from the start.
class StateHolder : public QObject {
    Q_OBJECT
public:
    enum class Opens { Loading, Ready };

    explicit StateHolder(QObject *parent = nullptr, Opens opens = Opens::Loading);

    // What the screen frame follows; "retry" runs what the holder set with
    // status()->setRetry.
    LoadStatus *status() const { return status_; }

    // Ends the holder with its screen: nothing is published afterwards.
    // Holders that also stop work of their own override it and call it.
    virtual void close() { closed_ = true; }
    bool isClosed() const { return closed_; }

    // The situation the holder is in: the name of its state where it keeps
    // one of several (a variant's alternative), else its status's phase
    // ("loading", "empty", "failed", "content").
    virtual QString stateName() const;

signals:
    void stateChanged();
    // A message for the user: a toast, a corner notice or the frame's bar.
    void message(const Notice &notice);

protected:
    // Tells the screen that what it shows changed (nothing once closed);
    // the status is set from loadView() first.
    void publish();
    // What the frame shows of the holder's one typed state (loading, empty,
    // failed and why, content; working and its words). A holder that keeps
    // one state derives it here and never sets its status beside it; unset,
    // the status follows a paged list (LoadStatus::follow) or stays content.
    virtual std::optional<LoadStatus::View> loadView() const { return std::nullopt; }
    // Gives the user a message.
    void tell(const Notice &notice);

    // The name of the alternative a variant state holds, from names given in
    // the variant's order.
    template <class... T>
    static QString alternativeName(const std::variant<T...> &state, std::initializer_list<const char *> names) {
        static_assert(sizeof...(T) > 0);
        const size_t i = state.index();
        return i < names.size() ? QString::fromLatin1(names.begin()[i]) : QString::number(i);
    }

    // The view of a variant state with one failed alternative (its `failure`)
    // and one loaded one (empty where isEmpty says so); any other is loading.
    template <class Failed, class Loaded, class... T, class IsEmpty>
    static LoadStatus::View variantView(const std::variant<T...> &state, IsEmpty isEmpty) {
        if (const auto *failed = std::get_if<Failed>(&state)) return LoadStatus::View::failed(failed->failure);
        if (const auto *loaded = std::get_if<Loaded>(&state)) return LoadStatus::View::loaded(isEmpty(*loaded));
        return LoadStatus::View::loading();
    }

private:
    LoadStatus *status_;
    bool closed_ = false;
};
