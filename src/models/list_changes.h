#pragma once
#include <QObject>
#include <array>

// Which lists the writes of this process changed. A write that may have
// changed a list (a sale stored, paid, deleted or sent; a purchase sent; a
// visit sent) marks it; a screen that shows that list compares the count
// it last read with generation() when it shows again, and reads the list
// again when a write came in between. Marks are cheap: a count and a signal.
class ListChanges : public QObject {
    Q_OBJECT
public:
    enum class List { Sales, Purchases, Visits };
    Q_ENUM(List)

    static ListChanges &instance();
    static void mark(List list);
    static quint64 generation(List list);

signals:
    void changed(ListChanges::List list);

private:
    ListChanges() = default;
    std::array<quint64, 3> generations_{};
};
