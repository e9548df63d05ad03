#pragma once
// The informer services of the program: the info pane's, and the exchanges with the program's own
// web site (the two feed windows at load, the usage upload at the end of the unload).

#include "main/cards/read_cart.h"
#include "main/informers/informer_pane_services.h"

#include <memory>

namespace informers {

class Form8;
class Form9a;
class Form9b;

class SiteInformerServices : public InfoPaneServices {
 public:
  // `buildPage` rebuilds a card's page when the site sets its announcement lines.
  explicit SiteInformerServices(PageBuilder buildPage);
  ~SiteInformerServices() override;

  void LoadSiteFeeds(Form1& form) override;
  void Form8(Form1& form) override;

  informers::Form9a* SiteCardNotes() const { return form9a_.get(); }
  informers::Form9b* SiteNews() const { return form9b_.get(); }

 private:
  PageBuilder buildPage_;
  std::unique_ptr<informers::Form9a> form9a_;
  std::unique_ptr<informers::Form9b> form9b_;
  std::unique_ptr<informers::Form8> form8_;
};

}  // namespace informers
