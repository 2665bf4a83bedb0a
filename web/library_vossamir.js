// The page's side of rlite's browser back-end, linked in with --js-library:
// hooks for tests and measurements.
mergeInto(LibraryManager.library, {
  // After each presented frame, while the drawing buffer still holds it.
  VossamirWebPresented: function() {
    if (Module['onPresent']) Module['onPresent']();
  },
  // Once per turn of the loop, presented or not.
  VossamirWebTurn: function() {
    Module['turns'] = (Module['turns'] || 0) + 1;
  },
});
