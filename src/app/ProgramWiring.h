#pragma once
// Joins every feature to the program. main() and the tests call the same
// functions; each feature's factories, hosts and commands live in its own
// *Wiring.cpp beside this file.
namespace kestrel {

class TKestrelMain;
struct TProgramParts;

// Sets the program's onCoreCreated to wire every feature into `parts`,
// which must outlive the program's run().
void WireProgram(TKestrelMain &program, TProgramParts &parts);

// The features, in the order WireProgram calls them.
void WireOnline(TKestrelMain &program, TProgramParts &parts);
void WireSettings(TKestrelMain &program, TProgramParts &parts);
void WirePlayNext(TKestrelMain &program, TProgramParts &parts);
void WireLists(TKestrelMain &program, TProgramParts &parts);
void WireUpdates(TKestrelMain &program, TProgramParts &parts);
void WireSearch(TKestrelMain &program, TProgramParts &parts);
void WireRecognition(TKestrelMain &program, TProgramParts &parts);
void WireTagsEditor(TKestrelMain &program, TProgramParts &parts);
void WireSeasonBrowser(TKestrelMain &program, TProgramParts &parts);
void WireTorrents(TKestrelMain &program, TProgramParts &parts);
void WireNowPlaying(TKestrelMain &program, TProgramParts &parts);
void WireThemes(TKestrelMain &program, TProgramParts &parts);
void WireLogging(TKestrelMain &program, TProgramParts &parts);
void WireSounds(TKestrelMain &program, TProgramParts &parts);
void WireFiles(TKestrelMain &program, TProgramParts &parts);
void WireHotKeys(TKestrelMain &program, TProgramParts &parts);
void WireForumComments(TKestrelMain &program, TProgramParts &parts);
void WireChat(TKestrelMain &program, TProgramParts &parts);
void WireAnnouncers(TKestrelMain &program, TProgramParts &parts);
void WireOutlets(TKestrelMain &program, TProgramParts &parts);

} // namespace kestrel
