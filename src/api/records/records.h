#pragma once
// Every record of the service, with FlexibleTime, formatApiId and the codec.
#include "api/records/api_id.h"
#include "api/records/codec.h"
#include "api/records/commit.h"
#include "api/records/flexible_time.h"
#include "api/records/issue.h"
#include "api/records/pull_request.h"
#include "api/records/release.h"
#include "api/records/repository.h"
#include "api/records/requests.h"
#include "api/records/user.h"
