#pragma once

// Moved; the includers still naming this place follow it on their next change.
#include "site/records/AuditLog.h"
