#include "platform/core/fileaccess.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <unistd.h>

namespace plat {

bool userEntry(uid_t uid, std::string* name, gid_t* group)
{
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    *name = pw.pw_name;
    *group = pw.pw_gid;
    return true;
}

std::vector<gid_t> groupsOf(uid_t uid)
{
    if (uid == ::geteuid()) {
        std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        groups.push_back(::getegid());
        return groups;
    }
    std::string name;
    gid_t primary;
    if (!userEntry(uid, &name, &primary))
        return {};
    int n = 64;
    std::vector<gid_t> groups(64);
    if (::getgrouplist(name.c_str(), primary, groups.data(), &n) < 0) {
        groups.resize(size_t(n));
        if (::getgrouplist(name.c_str(), primary, groups.data(), &n) < 0)
            return {primary};
    }
    groups.resize(size_t(n));
    return groups;
}

FileAccess::FileAccess(const struct stat& st)
    : m_st(st), m_owner(int(st.st_mode >> 6) & 6), m_group(int(st.st_mode >> 3) & 6), m_other(int(st.st_mode) & 6)
{
}

namespace {

int bitsOf(acl_entry_t entry)
{
    acl_permset_t perms;
    if (::acl_get_permset(entry, &perms) != 0)
        return 0;
    return (::acl_get_perm(perms, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm(perms, ACL_WRITE) == 1 ? 2 : 0);
}

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

std::atomic<int> g_passingReads{0}, g_failingReads{0}, g_failWith{0};

// A fault a test asked for: the access list's read fails with its errno.
bool failedRead()
{
    for (int left = g_passingReads.load(); left > 0;)
        if (g_passingReads.compare_exchange_weak(left, left - 1)) return false;
    for (int left = g_failingReads.load(); left > 0;)
        if (g_failingReads.compare_exchange_weak(left, left - 1)) {
            errno = g_failWith.load();
            return true;
        }
    return false;
}

} // namespace

void failAccessReads(int err, int count, int after)
{
    g_failWith = err;
    g_failingReads = count;
    g_passingReads = after;
}

bool FileAccess::read(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && !failedRead() && load(st, ::acl_get_fd(fd));
}

bool FileAccess::read(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && !failedRead() && load(st, ::acl_get_file(path, ACL_TYPE_ACCESS));
}

bool FileAccess::load(const struct stat& st, void* list)
{
    *this = FileAccess(st);
    const acl_t acl = static_cast<acl_t>(list);
    if (!acl)
        return unsupported(errno);   // the mode says it all where no list is kept
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0) continue;
        const int bits = bitsOf(entry);
        if (tag == ACL_USER_OBJ) m_owner = bits;
        else if (tag == ACL_GROUP_OBJ) m_group = bits;
        else if (tag == ACL_OTHER) m_other = bits;
        else if (tag == ACL_MASK) m_mask = bits, m_listed = true;
        else if (tag == ACL_USER || tag == ACL_GROUP) {
            void* id = ::acl_get_qualifier(entry);
            if (!id) continue;
            if (tag == ACL_USER) m_users.emplace_back(*static_cast<uid_t*>(id), bits);
            else m_groups.emplace_back(*static_cast<gid_t*>(id), bits);
            ::acl_free(id);
        }
    }
    ::acl_free(acl);
    m_listed = m_listed || listed();
    return true;
}

std::vector<std::pair<gid_t, int>> FileAccess::groupEntries() const
{
    if (!consulted())
        return {{m_st.st_gid, int(m_st.st_mode >> 3) & 6}};
    std::vector<std::pair<gid_t, int>> entries{{m_st.st_gid, m_group & m_mask}};
    for (const auto& [group, bits] : m_groups) entries.emplace_back(group, bits & m_mask);
    return entries;
}

bool FileAccess::lets(uid_t uid, int want) const { return lets(uid, groupsOf(uid), want); }

// As the kernel decides (fs/namei.c, acl_permission_check; with a list it consults,
// fs/posix_acl.c, posix_acl_permission): the owner by the owner's bits; where the list is
// consulted, a named user by its entry, else the first group entry met that gives all it
// wants, each through the mask, and a group entry met that does not stops it there;
// otherwise, and where it meets no entry, the mode's group bits for a member of the
// owning group and everyone's bits for the rest.
bool FileAccess::lets(uid_t uid, const std::vector<gid_t>& groups, int want) const
{
    const auto gives = [want](int bits) { return (bits & want) == want; };
    const auto member = [&](gid_t gid) { return std::find(groups.begin(), groups.end(), gid) != groups.end(); };
    if (uid == m_st.st_uid)
        return gives(m_owner);
    if (!consulted())
        return gives(member(m_st.st_gid) ? int(m_st.st_mode >> 3) & 6 : m_other);
    for (const auto& [user, bits] : m_users)
        if (user == uid) return gives(bits & m_mask);
    bool met = member(m_st.st_gid);
    if (met && gives(m_group)) return gives(m_mask);
    for (const auto& [group, bits] : m_groups) {
        if (!member(group)) continue;
        if (gives(bits)) return gives(m_mask);
        met = true;
    }
    return !met && gives(m_other);
}

namespace {
// Of bits that each give what they hold, the widest one entry may give: both read and write,
// else read, else write.
int widest(std::initializer_list<int> bits)
{
    for (const int want : {6, 4, 2})
        if (std::any_of(bits.begin(), bits.end(), [want](int b) { return (b & want) == want; })) return want;
    return 0;
}
} // namespace

int FileAccess::grant(uid_t uid) const
{
    const std::vector<gid_t> groups = groupsOf(uid);
    for (const int want : {6, 4, 2})
        if (lets(uid, groups, want)) return want;
    return 0;
}

bool FileAccess::mayReadWrite(uid_t uid) const { return uid == 0 || uid == m_st.st_uid || lets(uid, 6); }

bool FileAccess::within(const FileAccess& reg) const
{
    // the users either names, and the register's owner, as they are
    std::vector<uid_t> named{reg.m_st.st_uid};
    for (const auto* access : {this, &reg})
        for (const auto& entry : access->m_users) named.push_back(entry.first);
    for (const uid_t user : named) {
        if (user == m_st.st_uid || user == 0) continue;
        const std::vector<gid_t> groups = groupsOf(user);
        for (const int want : {4, 2, 6})
            if (lets(user, groups, want) && !reg.lets(user, groups, want)) return false;
    }
    // anyone else, in any groups (a group met may have entries of its own and as a named
    // group): a group entry of this one's that gives what is wanted is matched by one of the
    // register's for that group, or where it has none by every entry of the register's;
    // everyone's bits by the register's, and by its entries this one has none for
    const auto mine = groupEntries(), theirs = reg.groupEntries();
    const auto has = [](const std::vector<std::pair<gid_t, int>>& entries, gid_t gid) {
        return std::any_of(entries.begin(), entries.end(), [gid](const auto& entry) { return entry.first == gid; });
    };
    for (const int want : {4, 2, 6}) {
        const auto gives = [want](int bits) { return (bits & want) == want; };
        // whether each of the register's entries for the groups taken gives it
        const auto eachGives = [&](auto&& taken) {
            return std::all_of(theirs.begin(), theirs.end(), [&](const auto& entry) { return !taken(entry.first) || gives(entry.second); });
        };
        const bool everyone = gives(reg.m_other) && eachGives([](gid_t) { return true; });
        for (const auto& [group, bits] : mine) {
            if (!gives(bits)) continue;
            const bool named = has(theirs, group);
            const bool matched = std::any_of(theirs.begin(), theirs.end(), [&, g = group](const auto& entry) {
                return entry.first == g && gives(entry.second);
            });
            if (named ? !matched : !everyone) return false;
        }
        if (gives(m_other) && !(gives(reg.m_other) && eachGives([&](gid_t gid) { return !has(mine, gid); })))
            return false;
    }
    return true;
}

FileAccess FileAccess::besideFile(uid_t owner, gid_t group) const
{
    FileAccess file;
    file.m_st.st_uid = owner;
    file.m_st.st_gid = group;
    file.m_owner = grant(owner);
    // one entry for each group this one has entries for: the widest they give; the file's
    // own group, where this has none for it, what every entry of this one's gives
    const auto theirs = groupEntries();
    file.m_group = m_other;
    for (const auto& entry : theirs) file.m_group &= entry.second;
    std::vector<std::pair<gid_t, int>> merged;
    for (const auto& [gid, bits] : theirs) {
        const auto it = std::find_if(merged.begin(), merged.end(), [g = gid](const auto& entry) { return entry.first == g; });
        if (it == merged.end()) merged.emplace_back(gid, bits);
        else it->second = widest({it->second, bits});
    }
    for (const auto& [gid, bits] : merged)
        if (gid == group) file.m_group = bits;
        else file.m_groups.emplace_back(gid, bits);
    file.m_other = m_other;
    const auto settle = [&file] {
        file.m_listed = file.listed();
        file.m_mask = file.m_group;
        for (const auto& entry : file.m_users) file.m_mask |= entry.second;
        for (const auto& entry : file.m_groups) file.m_mask |= entry.second;
        // an empty mask would leave the named to the mode: the mask then lets execute alone
        const int groupBits = !file.m_listed ? file.m_group : file.m_mask ? file.m_mask : 1;
        file.m_st.st_mode = mode_t(S_IFREG | file.m_owner << 6 | groupBits << 3 | file.m_other);
    };
    settle();
    // each user this names, and its owner, that the rest would give more or less than this
    // does: an entry of its own, what this gives that user (one entry each)
    std::vector<uid_t> users{m_st.st_uid};
    for (const auto& entry : m_users) users.push_back(entry.first);
    std::vector<std::pair<uid_t, int>> named;
    for (const uid_t user : users) {
        if (user == owner || std::any_of(named.begin(), named.end(), [user](const auto& entry) { return entry.first == user; }))
            continue;
        const std::vector<gid_t> groups = groupsOf(user);
        for (const int want : {4, 2, 6})
            if (file.lets(user, groups, want) != lets(user, groups, want)) {
                named.emplace_back(user, grant(user));
                break;
            }
    }
    file.m_users = named;
    settle();
    return file;
}

bool FileAccess::apply(int fd) const
{
    acl_t acl = ::acl_init(int(4 + m_users.size() + m_groups.size()));
    const auto add = [&acl](acl_tag_t tag, const void* id, int bits) {
        acl_entry_t entry;
        acl_permset_t perms;
        if (::acl_create_entry(&acl, &entry) != 0 || ::acl_set_tag_type(entry, tag) != 0 ||
            (id && ::acl_set_qualifier(entry, id) != 0) || ::acl_get_permset(entry, &perms) != 0)
            return false;
        ::acl_clear_perms(perms);
        if (bits & 4) ::acl_add_perm(perms, ACL_READ);
        if (bits & 2) ::acl_add_perm(perms, ACL_WRITE);
        if (bits & 1) ::acl_add_perm(perms, ACL_EXECUTE);
        return ::acl_set_permset(entry, perms) == 0;
    };
    bool made = acl && add(ACL_USER_OBJ, nullptr, m_owner) && add(ACL_GROUP_OBJ, nullptr, m_group) &&
                add(ACL_OTHER, nullptr, m_other);
    for (const auto& [user, bits] : m_users) made = made && add(ACL_USER, &user, bits);
    for (const auto& [group, bits] : m_groups) made = made && add(ACL_GROUP, &group, bits);
    if (made && m_listed) made = add(ACL_MASK, nullptr, int(m_st.st_mode >> 3) & 7);
    // a list the folder's default gave a new file goes with the rest
    int rc = made ? ::acl_set_fd(fd, acl) : -1;
    const int err = errno;
    if (acl) ::acl_free(acl);
    if (rc != 0 && (!made || unsupported(err))) {
        // no lists kept here: the mode alone, the named given no more than their entries
        int narrowest = 6;
        for (const auto& entry : m_users) narrowest &= entry.second;
        for (const auto& entry : m_groups) narrowest &= entry.second;
        rc = ::fchmod(fd, mode_t(m_owner << 6 | (m_group & narrowest) << 3 | (m_other & narrowest)));
    } else {
        errno = err;
    }
    return rc == 0;
}

} // namespace plat
