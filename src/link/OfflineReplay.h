#pragma once

// Offline replay: the parser's handlers run on the data files of the work directory
// in a fixed order, so the directory, user groups, settings and lists are there
// without a server. Nothing is sent and no connection is made.

class DataFiles;
class ServerParser;

// Steps, in order: the "offline mode" status text; server settings sections 0, 1, 2;
// user groups; the stock directory (whole records only), after which the groups are
// re-resolved and the directory notifications raised; stock states, buy/sell lists,
// gain by amount, gain by percent, daily energy, intraday energy, after-hours and
// intraday screening, pick lists, user pick lists 0..19, screening results, scrolling
// messages 0 and 1; in Taiwan mode futures synthesis and the series and histories of
// contracts A001, A004, A007, B001. The trend panel loads its own file.
// Missing or unreadable files are skipped. The parser is switched offline first, so
// nothing is written back.
void runOfflineReplay(ServerParser& parser, const DataFiles& files);
