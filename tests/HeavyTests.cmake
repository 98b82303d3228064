# Read by ctest after the discovered test cases (tests/CMakeLists.txt): the
# cases that start a helper process working on several threads (the ffmpeg
# command of an export, the headless browser of a web layer, the text
# recogniser, the MCP client under node) reserve more than one of ctest's
# processor slots, so "ctest -j 2" runs each of them alone and "ctest -j 15"
# a few at once. Patterns are matched against "Suite.Case" names.
#
# qor_heavy_<slots>: the cases that take <slots> slots.
set(qor_heavy_2
  # The headless browser.
  "^WebBake\\."
  "^WebPageTest\\."
  "^WebPageOpen\\."
  "^WebLayerOffline\\."
  "^WebLayerExport\\."
  "^MotionToolsWeb\\."
  # The MCP client under node.
  "^RealClient\\."
  # Text recognition.
  "^TextRecognizerTest\\."
  # Exports and transcodes through the ffmpeg command, and the agent's runs
  # and tools that export.
  "^Exporter\\."
  "^ExportPipeline\\."
  "^ExportViews\\."
  "^GradedExport\\."
  "^MotionExport\\."
  "^ShapeExport\\."
  "^TitleExport\\."
  "^DrawnBoundsExport\\."
  "^StyledTitleExport\\."
  "^ProjectFontsExport\\."
  "^ProxyTranscode\\."
  "^ExportTool\\."
  "^EffectEditExportTest\\."
  "^DeliveryRun\\."
  # Child processes killed mid-save, over and over.
  "^ConversationStoreTest\\.SigkillDuringSavesLeavesAWholeFile$")

foreach(qor_list IN LISTS qor_test_lists)
  foreach(qor_test IN LISTS ${qor_list})
    foreach(qor_pattern IN LISTS qor_heavy_2)
      if(qor_test MATCHES "${qor_pattern}")
        set_tests_properties("${qor_test}" PROPERTIES PROCESSORS 2)
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
