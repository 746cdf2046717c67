/*
 * Answers true without suspending, whatever kind the caller passes in.
 */
#include "business/permissions/Permissions.h"

QCoro::Task<bool> Permissions::checkAndRequestPermission(PermissionKind)
{
    co_return true;
}
