.pragma library

// What a user may do with a device group, from the permission fields the service
// sends with it. A missing group allows nothing.

function isInherited(group) {
    return group.groupScope === "TEAM_INHERITED"
}

function isTeamPersonal(groups) {
    if (!groups) return false
    for (let i = 0; i < groups.length; ++i) {
        const scope = groups[i] ? groups[i].groupScope : undefined
        if (scope === "TEAM_PERSONAL" || scope === "TEAM_INHERITED") return true
    }
    return false
}

function canManage(group) {
    if (!group) return false
    return group.canManageGroup !== false && !isInherited(group) && Number(group.groupId) >= 0
}

function canDelete(group) {
    return canManage(group) && !group.defaultFlag && Number(group.groupId) > 0
}

function canReceive(group) {
    if (!group) return false
    return group.canReceiveDevices !== false && !group._isAll && !isInherited(group)
        && Number(group.groupId) >= 0
}
