// Placeholder until this page lands: shows its route name.
export default function TurntablePage() {
  return <main data-route="/brand/3d">/brand/3d</main>;
}
