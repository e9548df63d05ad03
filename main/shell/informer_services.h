#pragma once
// What the main window's load and layout ask of the informers: the news feeds, the news strip's
// ticker, the info pane, the two site-feed windows and the usage upload. The defaults do nothing
// (the usage upload's: see Form8).

#include <string>

class Form1;

class InformerServices {
 public:
  virtual ~InformerServices() = default;
  virtual void GetRSS(Form1&) {}            // load step 20: start the news feeds
  virtual void TickerInit(Form1&) {}        // every layout: the ticker for ScrollArea's new width
  virtual void PaneInfoStart(Form1&) {}     // load step 26
  virtual void LoadSiteFeeds(Form1&) {}     // load step 27: Form9a and Form9b, hidden
  virtual void TickerDone(Form1&) {}        // unload: the news strip's drawing resource goes
  virtual void Refresh(Form1&) {}           // the kiosk's "refresh pane" button
  virtual void RefreshWWiz(Form1&) {}       // the kiosk's "refresh weather" button
  // The last step of the unload: the usage upload. Until it lands, "Running" is set to "False"
  // and the program quits.
  virtual void Form8(Form1&);
  // Puts `text` into the user request form (the card pane's correction request).
  virtual void SetRequest(Form1&, const std::string& /*text*/) {}
};
