#pragma once
#include <QtGlobal>

// Which lists the writes of this process changed. A write that may have
// changed a list (a sale stored, paid, deleted or sent; a purchase sent; a
// visit sent) marks it; a screen that shows that list compares the count
// it last read with generation() when it shows again, and reads the list
// again when a write came in between. A mark is a count: nothing more.
// Used from the UI thread only.
class ListChanges {
public:
    enum class List { Sales, Purchases, Visits };
    static void mark(List list);
    static quint64 generation(List list);
};
