# Fails when platform-neutral code includes a header of the platform.
#
#   cmake -DVYT_SOURCE_ROOT=<src folder> [-DVYT_STAMP=<file>] -P check_platform_includes.cmake
#
# Scans every C/C++ source and header under the root except the platform implementations
# (platform/<os>/...); the abstract interfaces directly in platform/ are neutral and scanned. Two
# kinds of include are refused there:
#   - a system or library header of the platform: GTK, GDK, GLib/GIO/GObject, WebKit and its
#     JavaScript engine, libsoup, X11 and friends, the notification-area library, and the POSIX and
#     Linux headers that are not also ISO C or C++ ones (<unistd.h>, <sys/...>, <pthread.h>, ...);
#   - one of our own platform implementation headers ("platform/linux/web_view.h"), which would
#     bring the former in with it.
# The build tools (tools/) and the tests are not scanned: they run on the build machine and may use
# what they need. The neutral targets also get no include path to the desktop packages, so most of
# these would not compile there either; the scan also catches the POSIX headers, which would.
cmake_minimum_required(VERSION 3.25)

if(NOT VYT_SOURCE_ROOT OR NOT IS_DIRECTORY "${VYT_SOURCE_ROOT}")
  message(FATAL_ERROR "check_platform_includes: VYT_SOURCE_ROOT must name the folder to scan")
endif()

# Header families that belong to the platform, as regular expressions over the name inside <...>.
set(platform_families
  "^gtk/" "^gdk/" "^gdk-pixbuf/" "^gtk\\.h$" "^gdk\\.h$"
  "^glib[./-]" "^gobject/" "^gio/" "^gmodule\\.h$"
  "^webkit2?/" "^webkit[^/]*\\.h$" "^jsc/" "^JavaScriptCore/" "^libsoup/"
  "^X11/" "^xcb/" "^wayland-" "^cairo" "^pango/" "^atk/" "^libayatana-appindicator/" "^libappindicator/" "^libdbusmenu-glib/"
  "^sys/" "^linux/" "^asm/" "^asm-generic/" "^bits/" "^gnu/" "^netinet/" "^arpa/" "^net/" "^scsi/")
# Single POSIX and GNU/Linux headers outside the ISO C and C++ libraries.
set(platform_headers
  aio alloca byteswap cpio dirent dlfcn elf endian err error execinfo fcntl features fmtmsg fnmatch
  ftw getopt glob grp iconv ifaddrs langinfo libgen link malloc mntent monetary mqueue ndbm netdb
  nl_types paths poll pthread pty pwd regex sched search semaphore shadow spawn strings stropts
  syslog tar termios trace ucontext ulimit unistd utime utmp utmpx wordexp)

function(is_platform_header name out)
  foreach(pattern IN LISTS platform_families)
    if(name MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(header IN LISTS platform_headers)
    if(name STREQUAL "${header}.h")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${VYT_SOURCE_ROOT}"
     "${VYT_SOURCE_ROOT}/*.h" "${VYT_SOURCE_ROOT}/*.hpp" "${VYT_SOURCE_ROOT}/*.c" "${VYT_SOURCE_ROOT}/*.cc"
     "${VYT_SOURCE_ROOT}/*.cpp")
list(SORT sources)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^platform/[^/]+/")
    continue()  # an implementation for one platform
  endif()
  file(STRINGS "${VYT_SOURCE_ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      is_platform_header("${CMAKE_MATCH_1}" refused)
      if(refused)
        string(APPEND found "\n  ${source}: #include <${CMAKE_MATCH_1}>")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(platform/[^/\"]+/[^\"]*)\"")
      string(APPEND found "\n  ${source}: #include \"${CMAKE_MATCH_1}\"")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "platform headers included outside platform/<os>/ (move the code that needs them "
                      "behind an interface of platform/):${found}")
endif()
if(VYT_STAMP)
  file(TOUCH "${VYT_STAMP}")
endif()
