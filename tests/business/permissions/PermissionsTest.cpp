/*
 * Pins the permission check, the XML content-type pattern and the icon name list in three
 * independent tests that share no state.
 */
#include "business/permissions/Permissions.h"
#include "business/permissions/AppConstants.h"

#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

TEST(Permissions, DesktopGrantsEveryKind)
{
    // The check is asynchronous, so await turns its answer into a plain bool; int(kind) tells
    // which kind failed.
    for (PermissionKind kind : { PermissionKind::storage, PermissionKind::manageExternalStorage, PermissionKind::photos,
             PermissionKind::camera, PermissionKind::microphone, PermissionKind::notification, PermissionKind::audio,
             PermissionKind::nearbyDevices })
        EXPECT_TRUE(testsupport::await(Permissions::checkAndRequestPermission(kind))) << int(kind);
}

TEST(AppPattern, XmlContentTypes)
{
    struct Row {
        const char *contentType;
        bool xml;
    };
    // A +xml suffix and trailing parameters such as charset still match.
    for (const Row &r :
        std::vector<Row> { { "text/xml", true }, { "application/xml", true }, { "application/rss+xml", true },
            { "application/xhtml+xml; charset=utf-8", true }, { "text/xml;charset=GBK", true }, { "text/html", false },
            { "application/json", false }, { "TEXT/XML", false }, // case-sensitive
            { "", false } })
        EXPECT_EQ(AppPattern::xmlContentTypeRegex().match(QString::fromLatin1(r.contentType)).hasMatch(), r.xml)
            << r.contentType;
}

TEST(AppIconNames, TwentyFourNamesInOrder)
{
    const QStringList &names = AppIconNames::values();
    // Stops on a wrong size before at(7) could run past the end; position plus two gives the
    // number, so 23 holds icon_25.
    ASSERT_EQ(names.size(), 24);
    EXPECT_EQ(names.first(), QStringLiteral("icon_02"));
    EXPECT_EQ(names.at(7), QStringLiteral("icon_09"));
    EXPECT_EQ(names.last(), QStringLiteral("icon_25"));
}
