// Class maps of CSS modules, for type checks that run before any build writes Next's own types.
declare module "*.module.css" {
  const classes: { readonly [key: string]: string };
  export default classes;
}
