#pragma once
#include "json.h"
#include "apis/client.h"
