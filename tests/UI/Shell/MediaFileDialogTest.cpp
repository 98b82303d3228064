#include "Engine/Library/MediaScan.h"
#include "UI/Shell/MediaFileDialog.h"

#include <gtest/gtest.h>

#include <QStringList>

// The dialog offers what a folder import takes, so a file a person can drop
// in a folder can also be picked by name; each pattern once, in order.
TEST(MediaFileDialogTest, OffersEveryImportedExtensionOnce) {
  const QStringList offered = MediaFileDialog::patterns().split(QLatin1Char(' '));
  for (const QString& extension : MediaScan::mediaExtensions())
    EXPECT_TRUE(offered.contains(QStringLiteral("*.") + extension)) << extension.toStdString();
  for (const char* byName : {"*.qt", "*.mpeg", "*.aif", "*.opus", "*.tif"})
    EXPECT_TRUE(offered.contains(QString::fromLatin1(byName))) << byName;
  QStringList sorted = offered;
  sorted.sort();
  sorted.removeDuplicates();
  EXPECT_EQ(offered, sorted);
  EXPECT_FALSE(offered.contains(QStringLiteral("*.qor")));
}
