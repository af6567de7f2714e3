# Precompiled headers: the Qt and standard headers nearly every file includes
# are parsed once per target instead of once per file, which was most of the
# compiler's time. A header made with other options than a file's (the tests
# are built -O0, the program's objects optimised) cannot be shared, so each
# kind of target has its own; -Winvalid-pch warns (never fails the build)
# when one is passed over, so the file is compiled, only slower.

set(SPRYLO_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QList> <QMap> <QMutex> <QObject> <QPointer> <QRegularExpression> <QSet>
  <QStandardPaths> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <algorithm> <atomic> <cmath> <cstdint> <functional> <limits> <memory> <optional> <string> <vector>)
set(SPRYLO_PCH_WIDGETS
  <QAbstractButton> <QAbstractItemView> <QApplication> <QColor> <QDialog> <QElapsedTimer> <QFontMetricsF>
  <QGraphicsOpacityEffect> <QGuiApplication> <QHBoxLayout> <QHelpEvent> <QIcon> <QImage> <QKeyEvent> <QLabel>
  <QLocale> <QMenu> <QMouseEvent> <QPainter> <QPainterPath> <QScrollArea> <QShortcut> <QStyledItemDelegate>
  <QVBoxLayout> <QVariantAnimation> <QWidget>)
set(SPRYLO_PCH_TESTS <QtTest> <QSignalSpy> <QProcess> <QTemporaryDir> <QTemporaryFile>)

# sprylo_precompile(<target> <CORE|WIDGETS|TESTS>...): the target's own
# precompiled header, made of the named lists.
function(sprylo_precompile target)
  set(headers)
  foreach(list ${ARGN})
    list(APPEND headers ${SPRYLO_PCH_${list}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
  # The headers are C++: a C file of the target goes without (and compiles
  # alone, as a batch of C files would get them).
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                              SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-error=invalid-pch)
endfunction()

# sprylo_share_precompiled(<target> <donor>): the target uses the donor's
# header; their compile options must be the same.
function(sprylo_share_precompiled target donor)
  target_precompile_headers(${target} REUSE_FROM ${donor})
  target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-error=invalid-pch)
endfunction()

# sprylo_precompile_donor(<name> OPTIONS <option>... LINK <target>...
#                         HEADERS <list>...): an object library of no code
# that makes a header for targets built like it (the same options, linking
# the same targets), to share with sprylo_share_precompiled.
function(sprylo_precompile_donor name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OPTIONS;LINK;HEADERS")
  set(empty ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// Nothing: the target exists for its precompiled header.\n")
  add_library(${name} OBJECT ${empty})
  target_compile_options(${name} PRIVATE ${arg_OPTIONS})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  sprylo_precompile(${name} ${arg_HEADERS})
endfunction()
