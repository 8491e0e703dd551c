// Which build of DuvantelCheck this is: the version its version resource
// carries and the commit it was built from, for --version and the JSON
// report, so that a report can be traced to its source.
#pragma once

#include <string>

// "1.0.0.1", from res/version.h (or the version the build was stamped with).
std::string VersionText();

// The commit id, with ", modified" when the tree had uncommitted changes,
// or "unknown" for a build outside a git checkout.
std::string CommitText();
