/*
 * Holds the whole help text as one constant string, which main writes to standard output before it
 * leaves with status 0. Help is handled before a seed is drawn or a Cable is made, so asking for
 * it creates no terminals or links. The text is also the contract for option names, ranges, report
 * format and exit statuses, all of which are implemented elsewhere. Nothing ties the two together
 * at build time, so a change to ParseCableOptions, CableOptions, LineDirection or FormatReport has
 * to be carried over here by hand.
 */
#include "tools/nullmodem/usage_text.h"

// The raw literal ends at the first closing parenthesis directly followed by a double quote, so
// that pair must not occur in the text. It starts right at NAME and ends with a newline, since
// fputs adds none. Several figures repeat constants: 115200 and 10 seconds are defaults in
// CableOptions, while 4096, 64 KiB, 10 bits and 16 characters come from line_direction.cpp. The 64
// KiB is "about" because latency adds to it: at 115200 bps and 100 ms, 1152 characters are in
// flight anyway, so the limit is 65536 + 1152 = 66688.
const char* const CableUsageText = R"(NAME
    nullmodem - a virtual null-modem cable between two pseudo-terminals

SYNOPSIS
    nullmodem [OPTIONS] LINK_A LINK_B
    nullmodem [OPTIONS] -- COMMAND_A -- COMMAND_B

DESCRIPTION
    Makes two pseudo-terminals in raw mode and carries characters between
    them both ways, at the speed of a serial line and with the damage asked
    for, as a null-modem cable between two serial ports would.

    LINK_A LINK_B
        Creates the symbolic links LINK_A and LINK_B to the two terminals
        and carries characters until stopped by SIGINT, SIGTERM or SIGHUP;
        then removes the links.  An existing symbolic link at either path
        is replaced; any other file there is left alone and the cable does
        not start.  The terminals stay open while programs open and close
        the links, so characters sent to an end that nobody has open wait
        in that terminal until a program opens it and reads them.

    -- COMMAND_A -- COMMAND_B
        Runs each command with /bin/sh -c on one end of the cable.  Its
        standard input is the end's terminal, which is also its controlling
        terminal (/dev/tty), in a session of its own; its standard output is
        a second terminal of the same end, and what the command writes to
        either goes down the line.  (On a pseudo-terminal, draining output
        does not wait for the other side, so a command that drains and
        flushes its terminal as it exits, as lrzsz's rx does, would lose its
        last characters if it had written them to the terminal it flushes.)
        Standard error is left as it is.  The cable stops when both commands
        have ended and exits with the status of the first one that failed
        (128+N for one ended by signal N), or 0 when both succeeded.
        Once one command has ended, the other gets --grace seconds from the
        later of that moment and the last character the line brought it;
        then the cable sends SIGHUP to its process group, and SIGKILL two
        seconds later if it is still there.  SIGINT, SIGTERM or SIGHUP to the
        cable hangs up both commands the same way.

    Like a serial driver, each end of a paced line has a 4096-character
    transmit buffer that the cable fills from the sender at once and
    empties at the line's speed.  The line is never overrun: when the
    receiving end stops reading, the cable stops taking characters from the
    sender once about 64 KiB are waiting, as hardware flow control would.
    The cable makes its terminals raw when it starts; a program that
    changes their settings leaves them changed for the next one.

OPTIONS
    --bps N
        Bits per second of the line, each way independently, with 10 bits
        per character (8N1): the line carries N/10 characters per second.
        Default 115200.  --bps 0 or --bps max carries characters as fast as
        the two ends move them.
    --latency-ms MS
        One-way delay of every character, in milliseconds (may be a fraction).
    --ber P
        Bit-error rate: each of the 8 data bits of a character is flipped
        with probability P.
    --drop P
        Each character is lost with probability P.
    --garbage P
        After each character, with probability P, a burst of 1 to 16 random
        characters is inserted.
    --cut-after N
        The line goes dead after N characters: the first N characters that
        the two ends send, counted together in both directions, are carried;
        after that nothing passes either way.
    --seed N
        Seeds the damage, so that the same options and seed damage the same
        characters again; each direction has its own random stream, so the
        damage does not depend on how the two directions interleave.
        Without --seed a random seed is used and the report names it.
    --grace SECONDS
        In the command form, how long the second command may go on after
        the first has ended (see above).  Default 10.
    -h, --help
        Prints this text.

    Options may also be written --option=VALUE.

REPORT
    At the end the cable prints one line to standard error, for example
        nullmodem: A->B 1048576 chars, 10 bits flipped, 3 dropped, 2 bursts
        (57 chars), 0 lost after cut; B->A ...; seed 42
    "chars" counts the characters the sending end put on the line; the
    seed is named when damage was asked for.

EXIT STATUS
    0 when stopped by a signal in the link form, or when both commands
    succeeded; the status of the first command that failed; 1 when the
    cable could not be set up; 2 for bad arguments.

EXAMPLES
    nullmodem /tmp/ttyA /tmp/ttyB &
    nullmodem --bps 9600 --drop 0.001 --seed 7 -- 'sx file' -- 'rx copy'
)";
