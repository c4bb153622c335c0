#pragma once
// The controlling terminal, for runs whose standard input and output are
// the serial line: the user's keyboard and screen are there, never on the
// line.

// Answers whether Fd is the controlling terminal of this process's session.
bool IsControllingTerminal(int fd);

// Opens the controlling terminal for reading and writing, or answers -1
// when there is none or when it is standard input or output itself (the
// line): writing the screen there would corrupt the transfer.
int OpenControllingTerminal();

// Answers whether A and B are open on the same file, device or socket.
bool SameOpenFile(int a, int b);
