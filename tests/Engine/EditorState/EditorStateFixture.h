#pragma once
// An editor state over its own user-defaults file.

#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <memory>

class EditorStateTest : public ::testing::Test {
 protected:
  QString defaultsPath() const { return dir_.filePath(QStringLiteral("defaults.conf")); }
  std::unique_ptr<EditorUIState> makeState(ShortcutPreset preset = ShortcutPreset::qor) {
    return std::make_unique<EditorUIState>(defaults_, preset);
  }

  QTemporaryDir dir_;
  UserDefaults defaults_{defaultsPath()};
};
