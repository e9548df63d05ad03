#pragma once
// What the main window's load and layout ask of the informers: the news feeds, the news strip's
// ticker, the info pane, the two site-feed windows, the news rows and the usage upload. The
// defaults do nothing (the news rows' and the usage upload's: see below).

#include <string>

class Form1;
class QWidget;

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
  // A news row ("date|||title|||link|||logo") for the news strip. Until the strip takes rows, the
  // row is written to the log as a plain line.
  virtual void PitLaneAdd(Form1&, const std::string& row);
  // The last step of the unload: the usage upload (the program's services run Form8). This
  // default only sets "Running" to "False" and quits.
  virtual void Form8(Form1&);
  // Puts `text` into the user request form (the card pane's correction request).
  virtual void SetRequest(Form1&, const std::string& /*text*/) {}
  // The user request form, a child of `parent` (the window owns it); none gives a plain stand-in.
  virtual QWidget* CreateRequestsWindow(Form1&, QWidget* /*parent*/) { return nullptr; }
};
