/*
 * Looks up the context's signal object; plain new reaches the private constructor, which
 * make_unique cannot.
 */
#include "common/ServiceSignals.h"

#include "context/AppContext.h"

ServiceSignals &ServiceSignals::current()
{
    return AppContext::current().get<ServiceSignals>(
        [] { return std::unique_ptr<ServiceSignals>(new ServiceSignals); });
}
