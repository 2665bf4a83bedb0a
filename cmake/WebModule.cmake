# Run by the web build (cmake -P) when an npm package the page loads on demand
# changed: its one browser script from node_modules, with its licence, wrapped
# so that loading it in the page or in a worker (importScripts) sets one global
# and nothing else. Written beside and renamed, so a failed run leaves no half.
# In: PACKAGE (its folder in node_modules), SCRIPT (its CommonJS build),
#     LICENCE, GLOBAL (the name it is set as), OUT.
file(READ ${PACKAGE}/package.json manifest)
string(JSON name GET "${manifest}" name)
string(JSON version GET "${manifest}" version)
file(READ ${SCRIPT} code)
file(READ ${LICENCE} licence)
string(REGEX REPLACE "//# sourceMappingURL=[^\n]*" "" code "${code}")
string(REPLACE "*/" "* /" licence "${licence}")
file(WRITE ${OUT}.part
  "/* ${name} ${version}, from npm (package-lock.json), as ${GLOBAL}.\n${licence}*/\n"
  "self.${GLOBAL} = (function () {\nvar module = { exports: {} }, exports = module.exports;\n"
  "${code}\nreturn module.exports;\n})();\n")
file(RENAME ${OUT}.part ${OUT})
