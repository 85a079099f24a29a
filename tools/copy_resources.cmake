# Copies the resource sources into the build's resource folder, leaving out
# what only the build itself uses.
file(MAKE_DIRECTORY ${DST})
file(COPY ${SRC}/ DESTINATION ${DST}
  PATTERN "CMakeLists.txt" EXCLUDE
  PATTERN "*.cmake" EXCLUDE
  PATTERN "*.sql" EXCLUDE)
