// Placeholder until this page lands: shows its route name.
export default function SpacePage() {
  return <main data-route="/s">/s</main>;
}
