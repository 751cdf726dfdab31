#include "apis/client.h"
#include "models/record.h"
#include <QWidget>
