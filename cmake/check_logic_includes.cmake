# Refuses a widget or GUI include in the widget-free logic folders (app/<area>/*.h|cpp, not
# app/<area>/ui/): the logic library links Qt Core, Network and D-Bus only, and a path such as
# <QtWidgets/QWidget> would otherwise still be found through Qt's base include folder.
# Run as: cmake -DAPP_DIR=<app folder> -DAREAS="platform;shell;..." -P check_logic_includes.cmake
set(found "")
foreach(area ${AREAS})
  file(GLOB files "${APP_DIR}/${area}/*.h" "${APP_DIR}/${area}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtWidgets|QtGui|QWidget|QApplication|QPainter|QPixmap|QImage|QColor|QFont|QLabel|QPushButton|QLayout|engine/app_context\\.h|engine/engine\\.h|engine/registrar\\.h)")
    foreach(line ${lines})
      list(APPEND found "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "The logic library takes no widgets; move these to the area's ui/ folder:\n  ${text}")
endif()
