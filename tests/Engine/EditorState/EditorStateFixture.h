#pragma once
// An editor state over its own user-defaults file. The process-wide magnet
// switch that every state writes is put back after each test.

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

  void TearDown() override { EditorOps::magneticPrimary = savedMagnet_; }

  QTemporaryDir dir_;
  UserDefaults defaults_{defaultsPath()};
  bool savedMagnet_ = EditorOps::magneticPrimary;
};
