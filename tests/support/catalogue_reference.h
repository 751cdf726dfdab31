#pragma once
#include "json.h"
#include "models/variations.h"

// The catalogue page as a plain query computes it: the row of every
// variation of the branch with its stock, then filtered, sorted and cut into
// pages. The catalogue query must give exactly these rows; the benchmark
// shows both side by side.
Json referencePage(int locationId, int page, const QString &searchTerm, const VariationFilter &filter);
