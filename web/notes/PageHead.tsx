import type { ReactNode } from "react";

/** The notes and reminders pages' chrome: the hue-6 glow and the header with its tile. */
export function PageHead({ icon, title, sub, subClass }: { icon: ReactNode; title: string; sub: string; subClass: string }) {
  return (
    <>
      <div className="aurora" />
      <header className="convo-hd page-hd notes-hd">
        <span className="space-tile">{icon}</span>
        <div>
          <h1 className="notes-title">{title}</h1>
          <p className={subClass}>{sub}</p>
        </div>
      </header>
    </>
  );
}
