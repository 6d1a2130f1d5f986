#pragma once
// A message about many items of one kind that went wrong (files not copied,
// files not saved): a box with seventy names in it tells a user less than
// the count, the reason and the folder. Up to kItemsNamedInMessage items are
// named in the message itself; beyond that the message counts them by
// reason and says where the full list is, the messages log, which gets
// every name.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ListedItem {
  std::string name;  // as the message shows it (relative to its folder)
  std::string why;   // the reason; items of one reason are told together
};

// The words of one message: "These files of the program could not be
// copied into the data folder /x:" with a few, "71 files of the program
// could not be copied into the data folder /x (Read-only file system)."
// with many.
struct ItemListWords {
  std::string noun = "file";    // for one
  std::string nouns = "files";  // for more
  std::string qualifier;        // after the noun: " of the program"
  std::string happened;         // "could not be copied into the data folder /x"
  std::string closing;          // a last sentence, or empty
};

inline constexpr size_t kItemsNamedInMessage = 5;

// The message for `items` (empty when there are none). With more than
// kItemsNamedInMessage items, every one is appended to the messages log
// first, and the message names that file; when no log can be written
// either, the message names the first items and says why the log could
// not take the rest.
std::string ItemListMessage(const ItemListWords& words, const std::vector<ListedItem>& items);

// The messages log's places, in the order they are tried: the data
// folder's "messages-log.txt"; $XDG_STATE_HOME (else $HOME/.local/state)
// "/kx52-86-17r/messages-log.txt", for a data folder that is read-only or
// full; the temporary folder's ($TMPDIR, else /tmp)
// "kx52-86-17r-<uid>-messages-log.txt".
std::vector<std::filesystem::path> MessagesLogCandidates();

// Appends `lines` (UTF-8, each ended by a newline here) to the first of
// the candidates that takes all of them whole. Returns that file, or an
// empty path with the last file tried and its reason in *why.
std::filesystem::path AppendToMessagesLog(const std::vector<std::string>& lines,
                                          std::string* why = nullptr);

}  // namespace platform
