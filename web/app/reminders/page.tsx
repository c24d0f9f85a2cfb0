import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { PhoneTop } from "@/spaces/PhoneTop";
import { Rail } from "@/spaces/Rail";
import { TabBar } from "@/spaces/TabBar";

// The navigation chrome around the page: the rail beside it on wide screens, the
// top bar and tab bar on narrow ones. The page's own content lands in main.
export default function RemindersPage() {
  return (
    <AppGate>
      <Suspense>
        <div className="app-shell flex">
          <div className="hidden md:flex">
            <Rail />
          </div>
          <div className="flex min-w-0 flex-1 flex-col">
            <PhoneTop />
            <main data-page="reminders" className="flex-1" />
          </div>
          <TabBar active="reminders" />
        </div>
      </Suspense>
    </AppGate>
  );
}
