#pragma once
// What the main window's load and layout ask of the informers: the news feeds, the news strip's
// ticker, the info pane and the two site-feed windows. The defaults do nothing.

class Form1;

class InformerServices {
 public:
  virtual ~InformerServices() = default;
  virtual void GetRSS(Form1&) {}            // load step 20: start the news feeds
  virtual void TickerInit(Form1&) {}        // every layout: the ticker for ScrollArea's new width
  virtual void PaneInfoStart(Form1&) {}     // load step 26
  virtual void LoadSiteFeeds(Form1&) {}     // load step 27: Form9a and Form9b, hidden
};
