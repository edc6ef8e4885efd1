#pragma once
// The first steps of a send in the whole program: a BBS with a given
// encoder, the browser started and the send dialog of the file area's first
// file open.

#include <memory>
#include <string_view>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {

// Links `encoder` (a program's host path) as the BBS's 7PLUS.EXE, starts the
// program, moves past "." and ".." to `name` (which the caller has written as
// the file area's first file), tags it when `tag` and presses F9; returns
// with the dialog "Sending: NAME using 7PLUS" open and waiting for its first
// key (WaitUntilReady).
std::unique_ptr<PtyTerminal> OpenSendDialog(const BbsFixture& bbs, const char* encoder,
                                            std::string_view name, bool tag);

}  // namespace vorrand::test
