// The umbrella header: the whole public API of the quorl library.
#pragma once

#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/date.h"
#include "quorl/frame/dictionary.h"
#include "quorl/frame/error.h"
#include "quorl/frame/object.h"
#include "quorl/frame/text.h"
#include "quorl/frame/variant.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/messages.h"
#include "quorl/platform/settings.h"
#include "quorl/store/object_url.h"
#include "quorl/store/security.h"
