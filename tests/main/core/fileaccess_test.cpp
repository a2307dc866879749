// Who may read and write a file, as FileAccess judges it, against what the kernel lets each
// user do (a child with that user's credentials asking faccessat), over random modes and
// access lists; and what a file made beside such a register gives each user.
#include "platform/core/sharedfile.h"
#include "tests/common/raised.h"
#include "tests/common/testutil.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const uid_t kUsers[] = {4, 42, 5, 1, 2, 65534};   // sync, _apt, games, daemon, bin, nobody
const gid_t kGroups[] = {65534, 60, 1, 2, 3};      // nogroup, games, daemon, bin, sys
const uid_t kUnnamed[] = {3, 6, 7};                // never an owner nor named: any groups

struct User {
    uid_t uid;
    std::vector<gid_t> groups;   // the first its primary
};

// What the kernel lets the user do with each file, one "rw"-like word per file and want.
QString kernelSays(const User& user, const std::vector<QByteArray>& paths)
{
    return testutil::inChild([&] {
        if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.groups[0]) != 0 || ::setuid(user.uid) != 0)
            return u"no setuid"_s;
        QString out;
        for (const QByteArray& path : paths)
            for (const int mode : {R_OK, W_OK, R_OK | W_OK})
                out += ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0 ? u'1' : u'0';
        return out;
    });
}

QString ourSay(const plat::FileAccess& access, const User& user)
{
    QString out;
    for (const int want : {4, 2, 6}) out += access.lets(user.uid, user.groups, want) ? u'1' : u'0';
    return out;
}

// A random owner, group, mode and access list: named users (the owner among them now and
// then) and groups, a mask made by the list, given empty, or given at random.
QByteArray randomAccess(std::mt19937& rng, const QByteArray& path)
{
    const auto pick = [&rng](size_t n) { return size_t(rng() % n); };
    const char* const perms[] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};
    const uid_t owner = kUsers[pick(6)];
    if (::chown(path.constData(), owner, kGroups[pick(5)]) != 0) return "chown";
    QByteArray text = "u::" + QByteArray(perms[pick(8)]);
    const bool listed = pick(4) != 0;
    for (const uid_t user : kUsers)
        if (listed && (pick(3) == 0 || (user == owner && pick(3) == 0)))
            text += ",u:" + QByteArray::number(user) + ':' + perms[pick(8)];
    text += ",g::" + QByteArray(perms[pick(8)]);
    for (const gid_t group : kGroups)
        if (listed && pick(3) == 0) text += ",g:" + QByteArray::number(group) + ':' + perms[pick(8)];
    const size_t mask = pick(3);
    if (listed && mask > 0) text += ",m::" + QByteArray(mask == 1 ? "---" : perms[pick(8)]);
    text += ",o::" + QByteArray(perms[pick(8)]);
    acl_t acl = ::acl_from_text(text.constData());
    const bool set = acl && (listed && mask == 0 ? ::acl_calc_mask(&acl) == 0 : true) &&
                     ::acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl) == 0;
    if (acl) ::acl_free(acl);
    return set ? text + " owner " + QByteArray::number(owner) : "not set: " + text;
}

TEST(FileAccess, EachUsersVerdictIsTheKernelsAndAFileMadeBesideGivesNoOneMore)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    testutil::ProgramFolder folder;
    const QByteArray dir = QFile::encodeName(folder.path()), reg = dir + "/reg";
    ASSERT_EQ(::chmod(dir.constData(), 01777), 0);
    std::mt19937 rng(69);
    std::vector<User> users;
    for (const uid_t uid : kUsers) users.push_back({uid, plat::groupsOf(uid)});
    int compared = 0, made = 0;
    for (int round = 0; round < 150; ++round) {
        QFile::remove(QFile::decodeName(reg));
        ASSERT_TRUE(QFile(QFile::decodeName(reg)).open(QIODevice::WriteOnly));
        const QByteArray said = randomAccess(rng, reg);
        SCOPED_TRACE(said.toStdString());
        ASSERT_FALSE(said.startsWith("not set") || said == "chown");
        plat::FileAccess access;
        ASSERT_TRUE(access.read(reg.constData()));
        std::vector<User> probes = users;
        for (const uid_t uid : kUnnamed) {   // in random groups
            User user{uid, {}};
            for (const gid_t group : kGroups)
                if (rng() % 2) user.groups.push_back(group);
            if (user.groups.empty()) user.groups.push_back(kGroups[rng() % 5]);
            probes.push_back(user);
        }
        // files made beside it by each user who may write it, and by root
        std::vector<QByteArray> paths{reg};
        for (const uid_t maker : {uid_t(0), kUsers[0], kUsers[1], kUsers[2], kUsers[3], kUsers[4], kUsers[5]}) {
            if (maker != 0 && !access.lets(maker, 6)) continue;
            const QByteArray path = dir + "/beside-" + QByteArray::number(maker);
            const User as{maker, maker ? plat::groupsOf(maker) : std::vector<gid_t>{0}};
            EXPECT_EQ(kernelSays(as, {}).toStdString(), "");   // the credentials take
            const QString trusted = testutil::inChild([&] {
                if (::setgroups(as.groups.size(), as.groups.data()) != 0 || ::setgid(as.groups[0]) != 0 || ::setuid(maker) != 0)
                    return u"no setuid"_s;
                const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
                plat::FileAccess file;
                if (fd < 0 || !plat::takeRegisterAccess(fd, access) || !file.read(fd)) return u"not made"_s;
                ::close(fd);
                if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0) return u"its maker may not write it"_s;
                return plat::besideRegister(file, access) == plat::Beside::Trusted ? u"trusted"_s : u"not trusted"_s;
            });
            EXPECT_EQ(trusted.toStdString(), "trusted") << "made by " << maker;
            paths.push_back(path);
            ++made;
        }
        for (const User& user : probes) {
            const QString kernel = kernelSays(user, paths);
            ASSERT_EQ(kernel.size(), qsizetype(3 * paths.size()));
            EXPECT_EQ(ourSay(access, user).toStdString(), kernel.left(3).toStdString()) << "user " << user.uid << " in " << user.groups.size() << " groups";
            for (size_t i = 1; i < paths.size(); ++i)
                for (int want = 0; want < 3; ++want)
                    EXPECT_FALSE(kernel[3 * i + want] == u'1' && kernel[want] == u'0')
                        << paths[i].toStdString() << " gives user " << user.uid << " more: " << kernel.toStdString();
            ++compared;
        }
        for (size_t i = 1; i < paths.size(); ++i) ::unlink(paths[i].constData());
    }
    std::cout << "figure: verdicts compared with the kernel's: " << compared << ", files made beside: " << made << "\n";
}

} // namespace
