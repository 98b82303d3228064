# Read by ctest after the discovered test cases (tests/CMakeLists.txt): the
# cases that start a helper process working on several threads (the ffmpeg
# command of an export, the headless browser of a web layer, the text
# recogniser, the MCP client under node) reserve more than one of ctest's
# processor slots, so "ctest -j 2" runs each of them alone and "ctest -j 15"
# a few at once. Patterns are matched against the suites' names ("Suite.*").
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
  # The platform sign-in window (chromium).
  "^SignInColumn\\."
  "^SignInBrowser\\."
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
  "^ExportColour\\."
  "^MotionExport\\."
  "^ShapeExport\\."
  "^TitleExport\\."
  "^DrawnBoundsExport\\."
  "^StyledTitleExport\\."
  "^ProjectFontsExport\\."
  "^ProxyTranscode\\."
  "^EndMidWork\\."
  "^ExportTool\\."
  "^EffectEditExportTest\\."
  "^DeliveryRun\\."
  "^ForegroundBlurRun\\."
  # Child processes killed mid-save, over and over.
  "^ConversationStoreTest\\."
  # The application in a child on two processors, baking mattes.
  "^QuitWhileMattesBake\\.")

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

# One ctest test per suite: a suite name in two binaries would make two tests
# of one name, which "ctest -R" and the timing records cannot tell apart.
set(qor_seen_suites)
set(qor_twice)
foreach(qor_list IN LISTS qor_test_lists)
  foreach(qor_test IN LISTS ${qor_list})
    list(FIND qor_seen_suites "${qor_test}" qor_at)
    if(NOT qor_at EQUAL -1)
      list(APPEND qor_twice "${qor_test}")
    endif()
    list(APPEND qor_seen_suites "${qor_test}")
  endforeach()
endforeach()
if(qor_twice)
  string(REPLACE ";" ", " qor_twice "${qor_twice}")
  add_test(SuiteNamesAreUnique sh -c "echo 'in two test binaries: ${qor_twice} (rename one suite)' >&2; exit 1")
endif()
