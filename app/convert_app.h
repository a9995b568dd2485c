#pragma once
// The application object: points the settings profile at "Sonalt.ini",
// runs the main dialog modally and ends when it ends. The window toolkit's
// own start-up (the backend's Host) belongs to the program's main().

#include <string>

#include "platform/sys/profile.h"
#include "platform/ui/host.h"

namespace sonalt {

class CConvertApp {
 public:
  explicit CConvertApp(Host& services) : host(services) {}
  virtual ~CConvertApp() = default;

  // Sets the profile and runs the main dialog; always false, since the
  // program ends when the dialog does.
  virtual bool InitInstance();
  // Forgets the profile's path; returns the exit code, 0.
  virtual int ExitInstance();

  Profile& GetProfile() { return profile; }
  Host& GetHost() { return host; }

 private:
  Host& host;
  Profile profile;
};

// The folder of the host's program file into out: 0, or -1 when out is null.
int GetAppFolder(const Host& host, std::string* out);

// Sets AppFolder from the host's program file: 1, or 0 after a message box
// when the path cannot be had or names no absolute folder (AppFolder then
// stays empty).
int GetAppFolder(Host& host);

}  // namespace sonalt
