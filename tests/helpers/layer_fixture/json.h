#pragma once
// A small tree for the layer check's own test: models/record.h includes a
// server client, which sits above it.
