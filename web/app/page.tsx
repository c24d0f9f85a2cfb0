// Placeholder until this page lands: shows its route name.
export default function HomePage() {
  return <main data-route="/">/</main>;
}
