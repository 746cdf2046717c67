#pragma once

// The registry with every manager's header, for the few sources that use them all; a source
// that uses some includes business/dbm/DbmRegistry.h and their headers.
#include "business/dbm/DbmRegistry.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/RssSourceDbm.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/dbm/SearchKeywordDbm.h"
#include "business/dbm/SiteDbm.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/dbm/TaskDbm.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"
