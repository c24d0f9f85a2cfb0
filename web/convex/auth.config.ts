// The backend verifies its own tokens: issuer is the deployment's site address.
export default {
  providers: [
    {
      domain: process.env.CONVEX_SITE_URL,
      applicationID: "convex",
    },
  ],
};
